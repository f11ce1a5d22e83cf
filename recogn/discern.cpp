// discern.cpp - the polling worker and the one-shot read.
//
// The worker repeats the card pass (card_pass.cpp) with a 500 ms pause until
// told to stop. A stop asked from inside the host's callback (on the worker's
// own thread) cannot wait for that thread: it is recorded, and the next
// host-thread call that needs the worker gone joins it.
#include "QXIdCardImpl.h"
#include "data_lock.h"
#include "log_tags.h"
#include "qx_api.h"
#include "thread_factory.h"

namespace {
const DWORD kPauseMs = 500;
}

DWORD WINAPI QXIdCardImpl::ThreadFuncIdCard(LPVOID object) {
    QXIdCardImpl* self = static_cast<QXIdCardImpl*>(object);
    qxWriteInfo(kLogInfo, "(%s) %s", TAG_THREAD_FUNC, "Thread Func begin");
    while (self->m_bStop.load() == 0) {
        self->thread_fun(self->idcardData, self->idcardImage);
        Sleep(kPauseMs);
    }
    qxWriteInfo(kLogInfo, "(%s) %s", TAG_THREAD_FUNC, "Thread Func end");
    return 0;
}

void QXIdCardImpl::reapStoppedWorker() {
    if (!m_hThread || m_bStop.load() == 0 || GetCurrentThreadId() == m_dwThreadId) return;
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
}

namespace {
void forgetReportedCards(QXIdCardImpl& r) {
    DataLock lock(r.m_csData);
    r.m_strIDNumber.clear();
    r.m_strForiCardNumber.clear();
}
}  // namespace

int QXIdCardImpl::StartIdCard(IdCardNotify callback, int userData) {
    if (!m_hDll) {
        qxWriteInfo(kLogWarn, "(%s) %s", TAG_START, " m_hDll is null");
        return -1;
    }
    reapStoppedWorker();
    if (m_hThread) {
        qxWriteInfo(kLogWarn, "(%s) %s", TAG_START, "idcard is already start");
        return -1;
    }
    if (!callback) {
        qxWriteInfo(kLogWarn, "(%s) %s", TAG_START, "function callback is null");
        return -1;
    }
    forgetReportedCards(*this);
    m_bForceReport = false;
    m_bStop = 0;
    m_pfnNotify = callback;
    m_nUserData = userData;

    // Created suspended so that the handle and id are stored before the
    // worker can call the host back (and the host call StopIdCardDiscern).
    DWORD id = 0;
    HANDLE thread = g_pfnCreateThread(nullptr, 0, &QXIdCardImpl::ThreadFuncIdCard, this, CREATE_SUSPENDED, &id);
    if (!thread) {
        qxWriteInfo(kLogWarn, "(%s) %s", TAG_START, "create thread failed");
        return -1;
    }
    m_hThread = thread;
    m_dwThreadId = id;
    ResumeThread(thread);
    return 0;
}

int QXIdCardImpl::StopIdCard() {
    if (!m_hDll) return -1;
    reapStoppedWorker();
    if (!m_hThread || m_bStop.load() != 0) return -1;
    m_bStop = 1;
    reapStoppedWorker();  // inside the callback the stop is only recorded
    forgetReportedCards(*this);
    qxWriteInfo(kLogInfo, "(%s) %s", TAG_STOP, "Stop IdCard read!");
    return 0;
}

int QXIdCardImpl::IdCardRead() {
    if (!m_hDll) {
        qxWriteInfo(kLogWarn, "(%s) %s", TAG_READ, " m_hDll is null");
        return -1;
    }
    reapStoppedWorker();
    if (m_hThread) {
        qxWriteInfo(kLogWarn, "(%s) %s", TAG_READ, "idcard is already start");
        return -1;
    }
    m_pfnNotify = nullptr;
    m_nUserData = 0;
    m_bForceReport = true;
    return thread_fun(idcardData, idcardImage);
}
