// discern.cpp - the polling worker's routine and the one-shot read.
//
// The worker (worker.h) repeats the card pass (card_pass.cpp) with a 500 ms
// pause until told to stop; a pass under way always runs to its end, the
// pause does not. A stop asked from inside the host's callback is only
// recorded; a host thread never waits for the worker longer than
// kStopWaitMs.
#include "QXIdCardImpl.h"
#include "log_line.h"
#include "log_tags.h"

namespace {
const DWORD kPauseMs = 500;

// What keeps a worker that did not stop in time.
const char* stillRunningText(OutsideCall place) {
    switch (place) {
    case OutsideCall::Reader: return "worker still in a reader call, not stopped yet";
    case OutsideCall::PhotoDecoder: return "worker still in the photo decoder, not stopped yet";
    case OutsideCall::HostCallback: return "worker still in the host's callback, not stopped yet";
    default: return "worker still running, not stopped yet";
    }
}
}  // namespace

DWORD WINAPI QXIdCardImpl::ThreadFuncIdCard(LPVOID object) {
    QXIdCardImpl* self = static_cast<QXIdCardImpl*>(object);
    const HMODULE library = self->m_worker.libraryReference();
    writeLog(kLogInfo, "(%s) %s", TAG_THREAD_FUNC, "Thread Func begin");
    while (!self->m_worker.stopRequested()) {
        self->thread_fun();
        self->m_worker.pause(kPauseMs);
    }
    writeLog(kLogInfo, "(%s) %s", TAG_THREAD_FUNC, "Thread Func end");
    // Nothing of the object is touched from here on.
    return Worker::exitWorker(library);
}

int QXIdCardImpl::stopAndJoinWorker() {
    const int stopped = m_worker.stopAndJoin(kStopWaitMs);
    if (stopped == -2) writeLog(kLogWarn, "(%s) %s", TAG_STOP, stillRunningText(m_vendor.inFlight()));
    return stopped;
}

int QXIdCardImpl::StartIdCard(IdCardNotify callback, int userData) {
    if (!m_vendor.readerLoaded()) {
        writeLog(kLogWarn, "(%s) %s", TAG_START, " m_hDll is null");
        return -1;
    }
    m_worker.reap(m_worker.stopPending() ? 0 : kStopWaitMs);
    if (m_worker.started()) {
        writeLog(kLogWarn, "(%s) %s", TAG_START, "idcard is already start");
        return -1;
    }
    if (!callback) {
        writeLog(kLogWarn, "(%s) %s", TAG_START, "function callback is null");
        return -1;
    }
    // A new watch reports the card already on the reader again; the card the
    // host reads stays as it is.
    m_store.forgetReported();
    m_bForceReport = false;
    m_pfnNotify = callback;
    m_nUserData = userData;
    if (m_worker.start(&QXIdCardImpl::ThreadFuncIdCard, this)) return 0;
    writeLog(kLogWarn, "(%s) %s", TAG_START, "create thread failed");
    return -1;
}

int QXIdCardImpl::StopIdCard() {
    if (!m_vendor.readerLoaded()) return -1;
    const bool retry = m_worker.stopPending();  // an earlier stop gave up waiting
    if (!retry) {
        m_worker.reap(kStopWaitMs);  // a stop recorded inside the callback
        if (!m_worker.started() || m_worker.stopRequested()) return -1;
    }
    if (Worker::onWorkerThread()) {
        if (retry) return -1;
        m_worker.requestStop();  // inside the callback the stop is only recorded
    } else if (stopAndJoinWorker() != 0) {
        return -2;
    }
    m_store.forgetReported();
    writeLog(kLogInfo, "(%s) %s", TAG_STOP, "Stop IdCard read!");
    return 0;
}

int QXIdCardImpl::IdCardRead() {
    if (!m_vendor.readerLoaded()) {
        writeLog(kLogWarn, "(%s) %s", TAG_READ, " m_hDll is null");
        return -1;
    }
    m_worker.reap(m_worker.stopPending() ? 0 : kStopWaitMs);
    if (m_worker.started()) {
        writeLog(kLogWarn, "(%s) %s", TAG_READ, "idcard is already start");
        return -1;
    }
    m_pfnNotify = nullptr;
    m_nUserData = 0;
    m_bForceReport = true;
    return thread_fun();
}
