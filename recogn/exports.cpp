// exports.cpp - the seven exported functions and the DLL entry point. The
// exports own the one reader object; none lets a C++ exception reach the host.
#include <new>

#include "QXIdCardImpl.h"
#include "module.h"

namespace {
QXIdCardImpl* g_pIdCardImpl = nullptr;
int g_nInitCount = 0;

// Stops and joins a running worker so that it never outlives the object.
// False when called on the worker's own thread, which cannot wait for itself.
bool stopWorkerBeforeDestroy(QXIdCardImpl& impl) {
    if (!impl.m_hThread) return true;
    if (GetCurrentThreadId() == impl.m_dwThreadId) return false;
    impl.m_bStop = 1;
    impl.reapStoppedWorker();
    return true;
}
}  // namespace

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_hModule = hinstDLL;
    else if (reason == DLL_PROCESS_DETACH) g_hModule = nullptr;
    return TRUE;
}

extern "C" {

RECOGN_API int RECOGN_CDECL InitIdCard(void) {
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
    if (g_nInitCount <= 0 || !g_pIdCardImpl) return -1;
    if (!stopWorkerBeforeDestroy(*g_pIdCardImpl)) return -1;
    delete g_pIdCardImpl;
    g_pIdCardImpl = nullptr;
    --g_nInitCount;
    return 0;
}

RECOGN_API int RECOGN_CDECL DiscernIdCard(IdCardNotify callback, int userData) {
    QXIdCardImpl* impl = g_pIdCardImpl;
    if (!impl) return -1;
    try {
        return impl->StartIdCard(callback, userData);
    } catch (...) {
        return -1;
    }
}

RECOGN_API int RECOGN_CDECL StopIdCardDiscern(void) {
    QXIdCardImpl* impl = g_pIdCardImpl;
    if (!impl) return -1;
    try {
        return impl->StopIdCard();
    } catch (...) {
        return -1;
    }
}

RECOGN_API int RECOGN_CDECL ReadIdCard(void) {
    QXIdCardImpl* impl = g_pIdCardImpl;
    if (!impl) return -1;
    try {
        return impl->IdCardRead();
    } catch (...) {
        return -1;
    }
}

RECOGN_API HBITMAP RECOGN_CDECL GetIdCardPhoto(void) {
    QXIdCardImpl* impl = g_pIdCardImpl;
    if (!impl) return nullptr;
    try {
        return impl->IdCardGetPhoto();
    } catch (...) {
        return nullptr;
    }
}

RECOGN_API int RECOGN_CDECL GetIdCardData(int index, char* buffer) {
    QXIdCardImpl* impl = g_pIdCardImpl;
    if (!impl) return -1;
    try {
        return impl->IdCardGetData(index, buffer);
    } catch (...) {
        return -1;
    }
}

}  // extern "C"
