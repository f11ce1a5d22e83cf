// exports.cpp - the seven exported functions and the DLL entry point. The
// exports own the one reader object; none lets a C++ exception reach the host.
#include <new>

#include "QXIdCardImpl.h"
#include "module.h"

namespace {
QXIdCardImpl* g_pIdCardImpl = nullptr;
int g_nInitCount = 0;

// Serialises InitIdCard and DeinitIdCard: two at once give one reader object.
// Statically initialised, so it needs nothing from DllMain.
SRWLOCK g_lifecycleLock = SRWLOCK_INIT;

class LifecycleLock {
public:
    LifecycleLock() { AcquireSRWLockExclusive(&g_lifecycleLock); }
    ~LifecycleLock() { ReleaseSRWLockExclusive(&g_lifecycleLock); }
    LifecycleLock(const LifecycleLock&) = delete;
    LifecycleLock& operator=(const LifecycleLock&) = delete;
};

// Runs one operation of the reader object, if there is one: without it, and
// when the operation throws, the export answers with its failure result.
template <typename Result, typename Operation>
Result forward(Result failure, Operation operation) {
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
    if (g_nInitCount != 0) return -1;
    try {
        g_pIdCardImpl = new (std::nothrow) QXIdCardImpl();
        if (!g_pIdCardImpl) return -1;
        if (g_pIdCardImpl->Init() == 0) {
            g_nInitCount = 1;
            return 0;
        }
    } catch (...) {
    }
    delete g_pIdCardImpl;
    g_pIdCardImpl = nullptr;
    return -1;
}

RECOGN_API int RECOGN_CDECL DeinitIdCard(void) {
    if (QXIdCardImpl::onWorkerThread()) return -1;  // it cannot wait for itself
    LifecycleLock lock;
    if (g_nInitCount <= 0 || !g_pIdCardImpl) return -1;
    // The worker never outlives the object; one stuck in a reader call keeps
    // it (and the library stays initialised) until a later call gets it.
    const int stopped = g_pIdCardImpl->stopAndJoinWorker();
    if (stopped != 0) return stopped;
    delete g_pIdCardImpl;
    g_pIdCardImpl = nullptr;
    --g_nInitCount;
    return 0;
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
