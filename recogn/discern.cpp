// discern.cpp - the polling worker and the one-shot read.
//
// The worker repeats the card pass (card_pass.cpp) with a 500 ms pause until
// told to stop. The pause is a wait on the stop event, so a stop ends it at
// once; a pass under way always runs to its end. A stop asked from inside the
// host's callback (on the worker's own thread) cannot wait for that thread: it
// is recorded, and the next host-thread call that needs the worker gone joins
// it. A host thread never waits for the worker longer than kStopWaitMs: a
// worker stuck in a reader call that never returns is left running, flagged,
// and a later stop tries again.
//
// The worker holds a reference to this library from its start to its very
// end, so a host that unloads the library while the worker runs does not pull
// the code from under it.
#include <atomic>

#include "QXIdCardImpl.h"
#include "data_lock.h"
#include "log_line.h"
#include "log_tags.h"
#include "thread_factory.h"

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

// The thread id of the running worker (at most one per process), 0 when none.
std::atomic<DWORD> g_workerThreadId{0};

// A reference to the module this code is in; false when there is none to take.
bool referenceThisLibrary(HMODULE& module) {
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(&g_workerThreadId), &module) != FALSE;
}

// A new watch reports the card already on the reader again; the card the
// host reads stays as it is.
void forgetReportedCards(QXIdCardImpl& r) {
    DataLock lock(r.m_csData);
    r.m_reported.clear();
}
}  // namespace

bool QXIdCardImpl::onWorkerThread() {
    const DWORD id = g_workerThreadId.load();
    return id != 0 && id == GetCurrentThreadId();
}

DWORD WINAPI QXIdCardImpl::ThreadFuncIdCard(LPVOID object) {
    QXIdCardImpl* self = static_cast<QXIdCardImpl*>(object);
    const HMODULE library = self->m_hLibraryRef;
    writeLog(kLogInfo, "(%s) %s", TAG_THREAD_FUNC, "Thread Func begin");
    while (self->m_bStop.load() == 0) {
        self->thread_fun(self->idcardData, self->idcardImage);
        if (self->m_hStopEvent) WaitForSingleObject(self->m_hStopEvent, kPauseMs);
        else Sleep(kPauseMs);
    }
    writeLog(kLogInfo, "(%s) %s", TAG_THREAD_FUNC, "Thread Func end");
    // From here on this is no longer the worker (its id may be given to
    // another thread once it has ended), and nothing of the object is touched:
    // it may be destroyed as soon as this thread has ended. The library may go
    // with this call.
    DWORD mine = GetCurrentThreadId();
    g_workerThreadId.compare_exchange_strong(mine, 0);
    if (library) FreeLibraryAndExitThread(library, 0);
    return 0;
}

void QXIdCardImpl::requestStop() {
    m_bStop = 1;
    if (m_hStopEvent) SetEvent(m_hStopEvent);
}

void QXIdCardImpl::reapStoppedWorker(DWORD waitMs) {
    if (!m_hThread || m_bStop.load() == 0 || onWorkerThread()) return;
    if (WaitForSingleObject(m_hThread, waitMs) != WAIT_OBJECT_0) return;
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    g_workerThreadId = 0;
    m_bStopPending = false;
}

int QXIdCardImpl::stopAndJoinWorker() {
    if (!m_hThread) return 0;
    if (onWorkerThread()) return -1;
    requestStop();
    reapStoppedWorker(kStopWaitMs);
    if (!m_hThread) return 0;
    m_bStopPending = true;
    writeLog(kLogWarn, "(%s) %s", TAG_STOP, stillRunningText(m_vendor.inFlight()));
    return -2;
}

int QXIdCardImpl::StartIdCard(IdCardNotify callback, int userData) {
    if (!m_hDll) {
        writeLog(kLogWarn, "(%s) %s", TAG_START, " m_hDll is null");
        return -1;
    }
    reapStoppedWorker(m_bStopPending ? 0 : kStopWaitMs);
    if (m_hThread) {
        writeLog(kLogWarn, "(%s) %s", TAG_START, "idcard is already start");
        return -1;
    }
    if (!callback) {
        writeLog(kLogWarn, "(%s) %s", TAG_START, "function callback is null");
        return -1;
    }
    forgetReportedCards(*this);
    m_bForceReport = false;
    m_bStop = 0;
    if (m_hStopEvent) ResetEvent(m_hStopEvent);
    m_pfnNotify = callback;
    m_nUserData = userData;

    // Created suspended so that the handle and id are stored before the
    // worker can call the host back (and the host call StopIdCardDiscern).
    HMODULE library = nullptr;
    DWORD id = 0;
    HANDLE thread = nullptr;
    if (referenceThisLibrary(library))
        thread = g_pfnCreateThread(nullptr, 0, &QXIdCardImpl::ThreadFuncIdCard, this, CREATE_SUSPENDED, &id);
    if (thread) {
        m_hLibraryRef = library;
        m_hThread = thread;
        g_workerThreadId = id;
        if (g_pfnResumeThread(thread) != static_cast<DWORD>(-1)) return 0;
        // It never ran a line: ending it here leaves nothing half done.
        TerminateThread(thread, 0);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        m_hThread = nullptr;
            g_workerThreadId = 0;
    }
    if (library) FreeLibrary(library);
    m_hLibraryRef = nullptr;
    writeLog(kLogWarn, "(%s) %s", TAG_START, "create thread failed");
    return -1;
}

int QXIdCardImpl::StopIdCard() {
    if (!m_hDll) return -1;
    const bool retry = m_bStopPending;  // an earlier stop gave up waiting
    if (!retry) {
        reapStoppedWorker(kStopWaitMs);  // a stop recorded inside the callback
        if (!m_hThread || m_bStop.load() != 0) return -1;
    }
    if (onWorkerThread()) {
        if (retry) return -1;
        requestStop();  // inside the callback the stop is only recorded
    } else if (stopAndJoinWorker() != 0) {
        return -2;
    }
    forgetReportedCards(*this);
    writeLog(kLogInfo, "(%s) %s", TAG_STOP, "Stop IdCard read!");
    return 0;
}

int QXIdCardImpl::IdCardRead() {
    if (!m_hDll) {
        writeLog(kLogWarn, "(%s) %s", TAG_READ, " m_hDll is null");
        return -1;
    }
    reapStoppedWorker(m_bStopPending ? 0 : kStopWaitMs);
    if (m_hThread) {
        writeLog(kLogWarn, "(%s) %s", TAG_READ, "idcard is already start");
        return -1;
    }
    m_pfnNotify = nullptr;
    m_nUserData = 0;
    m_bForceReport = true;
    return thread_fun(idcardData, idcardImage);
}
