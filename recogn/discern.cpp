// discern.cpp - the card pass, the polling worker and the one-shot read.
//
// A card pass reads the card twice, tells a foreigner's card from a resident
// one by character 124 and runs the matching decoder; the worker repeats it
// with a 500 ms pause until told to stop. A stop asked from inside the host's
// callback (on the worker's own thread) cannot wait for that thread: it is
// recorded, and the next host-thread call that needs the worker gone joins it.
#include <new>

#include "QXIdCardImpl.h"
#include "card_text.h"
#include "data_lock.h"
#include "log_tags.h"
#include "qx_api.h"
#include "thread_factory.h"

namespace {
const DWORD kPauseMs = 500;
}

int QXIdCardImpl::thread_fun(unsigned char* text, unsigned char* photo) {
    try {
        int (QXIdCardImpl::*first)(unsigned char*, unsigned char*) = nullptr;
        int (QXIdCardImpl::*second)() = nullptr;
        switch (m_nPortType) {
        case PortType::Usb:
            first = &QXIdCardImpl::readUSBdata;
            second = &QXIdCardImpl::readUSBdata;
            break;
        case PortType::Com:
            first = &QXIdCardImpl::readCOMdata;
            second = &QXIdCardImpl::readCOMdata;
            break;
        case PortType::Hid:
            first = &QXIdCardImpl::readHIDdata;
            second = &QXIdCardImpl::readHIDdata;
            break;
        default:
            return -1;
        }
        if ((this->*first)(text, photo) == -1) {
            clearIdCardInfo();  // typically the card was taken away
            return -1;
        }
        if ((this->*second)() == -1) return -1;

        const bool foreign = cardtext::isForeignCardText(m_strCardText);
        m_bForeignCard = foreign ? 1 : 0;
        const int decoded = foreign ? getGetForiIdCardInfo(photo) : getGetIdCardInfo(text, photo);
        if (decoded == -1) return -1;

        if (m_pfnNotify) {
            m_pfnNotify(RECOGN_EVENT_CARD, m_nUserData);
            qxWriteInfo(kLogInfo, foreign && m_nPortType == PortType::Com ? "(%s) detect Foreigner id card!"
                                                                          : "(%s) detect id card!",
                        TAG_THREAD_FUN);
        }
        return 0;
    } catch (...) {
        // Out of memory in a string operation: this pass read nothing.
        return -1;
    }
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
