// exports.cpp - the seven exported functions and the DLL entry point. The
// exports own the one reader object; none lets a C++ exception reach the host.
#include <new>

#include "QXIdCardImpl.h"
#include "log_line.h"
#include "log_tags.h"
#include "module.h"
#include "object_gate.h"

namespace {
QXIdCardImpl* g_pIdCardImpl = nullptr;
int g_nInitCount = 0;

// Serialises InitIdCard and DeinitIdCard: two at once give one reader object.
// A caller waits for the other at most this long: an initialisation stuck in
// a vendor call holds it without bound.
TimedLock g_lifecycleLock;
const DWORD kLifecycleWaitMs = 5000;

// DeinitIdCard removes this object's photo files within its bound: it waits
// for the photo lock at most this long, and never past kLifecycleWaitMs from
// its start (another process's decoder may hang holding the lock).
const DWORD kPhotoRemovalWaitMs = 1000;

DWORD photoRemovalWait(ULONGLONG since) {
    const ULONGLONG spent = GetTickCount64() - since;
    const ULONGLONG left = spent < kLifecycleWaitMs ? kLifecycleWaitMs - spent : 0;
    return static_cast<DWORD>(left < kPhotoRemovalWaitMs ? left : kPhotoRemovalWaitMs);
}

// Writes the log's pending counts when DeinitIdCard returns, whatever it
// returns: the host may be done with the library.
struct LogCountsFlush {
    LogCountsFlush() = default;
    LogCountsFlush(const LogCountsFlush&) = delete;
    LogCountsFlush& operator=(const LogCountsFlush&) = delete;
    ~LogCountsFlush() { flushLogCounts(); }
};

// Every export but InitIdCard and DeinitIdCard holds the gate while it runs
// inside the object; DeinitIdCard closes it before freeing the object, and
// InitIdCard keeps it closed while the object is being made.
ObjectGate g_objectGate;

class LifecycleLock {
public:
    LifecycleLock() : m_held(g_lifecycleLock.acquire(kLifecycleWaitMs)) {}
    ~LifecycleLock() {
        if (m_held) g_lifecycleLock.release();
    }
    LifecycleLock(const LifecycleLock&) = delete;
    LifecycleLock& operator=(const LifecycleLock&) = delete;
    bool held() const { return m_held; }

private:
    bool m_held;
};

// Holds the gate for a scope. The worker's thread (the host's callback runs
// on it) needs no hold: the object is never freed before the worker has
// ended, and a deinit that waits for the worker must not also wait for it.
class ObjectHold {
public:
    ObjectHold() : m_bypass(QXIdCardImpl::onWorkerThread()), m_held(!m_bypass && g_objectGate.enter()) {}
    ~ObjectHold() {
        if (m_held) g_objectGate.leave();
    }
    ObjectHold(const ObjectHold&) = delete;
    ObjectHold& operator=(const ObjectHold&) = delete;
    bool ok() const { return m_bypass || m_held; }

private:
    bool m_bypass, m_held;
};

// Runs one operation of the reader object, if there is one: without it, and
// when the operation throws, the export answers with its failure result.
// While the gate is closed (the object is being made or freed) there is no
// object to the caller.
template <typename Result, typename Operation>
Result forward(Result failure, Operation operation) {
    ObjectHold hold;
    if (!hold.ok()) return failure;
    QXIdCardImpl* impl = g_pIdCardImpl;
    if (!impl) return failure;
    try {
        return operation(*impl);
    } catch (...) {
        return failure;
    }
}
}  // namespace

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_hModule = hinstDLL;
    else if (reason == DLL_PROCESS_DETACH) g_hModule = nullptr;
    return TRUE;
}

extern "C" {

RECOGN_API int RECOGN_CDECL InitIdCard(void) {
    // Inside the callback the object exists; a host thread in DeinitIdCard may
    // hold the lock while it waits for this very thread.
    if (QXIdCardImpl::onWorkerThread()) return -1;
    LifecycleLock lock;
    if (!lock.held() || g_nInitCount != 0) return -1;
    // No object answers the other exports until it is initialised. (A hold
    // in progress can only be one that found no object and is leaving.)
    if (!g_objectGate.close(kLifecycleWaitMs)) return -1;
    int result = -1;
    try {
        g_pIdCardImpl = new (std::nothrow) QXIdCardImpl();
        if (g_pIdCardImpl && g_pIdCardImpl->Init() == 0) {
            g_nInitCount = 1;
            result = 0;
        }
    } catch (...) {
    }
    if (result != 0) {
        delete g_pIdCardImpl;
        g_pIdCardImpl = nullptr;
    }
    g_objectGate.open();
    return result;
}

RECOGN_API int RECOGN_CDECL DeinitIdCard(void) {
    if (QXIdCardImpl::onWorkerThread()) return -1;  // it cannot wait for itself
    const ULONGLONG start = GetTickCount64();
    LogCountsFlush flush;
    LifecycleLock lock;
    if (!lock.held()) return -2;  // an initialisation is stuck: try again later
    if (g_nInitCount <= 0 || !g_pIdCardImpl) return -1;
    // Nothing may run inside the object when it goes: new calls are refused
    // from here on, and those in progress are waited for, within a bound.
    if (!g_objectGate.close(QXIdCardImpl::kStopWaitMs)) {
        writeLog(kLogWarn, "(%s) %s", TAG_DEINIT, "another call still in the reader object, not freed yet");
        return -2;
    }
    // The worker never outlives the object; one stuck in a reader call keeps
    // it (and the library stays initialised) until a later call gets it.
    const int stopped = g_pIdCardImpl->stopAndJoinWorker();
    if (stopped == 0) {
        g_pIdCardImpl->deleteOwnPhotoFiles(photoRemovalWait(start));
        delete g_pIdCardImpl;
        g_pIdCardImpl = nullptr;
        --g_nInitCount;
    }
    g_objectGate.open();
    return stopped;
}

RECOGN_API int RECOGN_CDECL DiscernIdCard(IdCardNotify callback, int userData) {
    return forward(-1, [=](QXIdCardImpl& impl) { return impl.StartIdCard(callback, userData); });
}

RECOGN_API int RECOGN_CDECL StopIdCardDiscern(void) {
    return forward(-1, [](QXIdCardImpl& impl) { return impl.StopIdCard(); });
}

RECOGN_API int RECOGN_CDECL ReadIdCard(void) {
    return forward(-1, [](QXIdCardImpl& impl) { return impl.IdCardRead(); });
}

RECOGN_API HBITMAP RECOGN_CDECL GetIdCardPhoto(void) {
    return forward(HBITMAP(nullptr), [](QXIdCardImpl& impl) { return impl.IdCardGetPhoto(); });
}

RECOGN_API int RECOGN_CDECL GetIdCardData(int index, char* buffer) {
    return forward(-1, [=](QXIdCardImpl& impl) { return impl.IdCardGetData(index, buffer); });
}

}  // extern "C"
