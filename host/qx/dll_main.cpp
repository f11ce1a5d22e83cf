// dll_main.cpp - entry point of qx.dll: records the module handle and
// creates the locks before any export can run, so no export needs lazy setup.
#include "qx_module.h"

#include "ddb.h"
#include "log_file.h"

namespace {

HMODULE g_hModule = nullptr;
CRITICAL_SECTION g_csLog;
CRITICAL_SECTION g_csImages;

}  // namespace

namespace qx {

HMODULE moduleHandle() { return g_hModule; }
CRITICAL_SECTION& logLock() { return g_csLog; }
CRITICAL_SECTION& imageLock() { return g_csImages; }

}  // namespace qx

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        g_hModule = instance;
        InitializeCriticalSection(&g_csLog);
        InitializeCriticalSection(&g_csImages);
        DisableThreadLibraryCalls(instance);
        break;
    case DLL_PROCESS_DETACH:
        // At process exit other threads may have died holding a lock; the
        // system frees everything anyway, so only a FreeLibrary cleans up:
        // the log file and the display DC are let go, then the locks.
        if (reserved == nullptr) {
            {
                qx::ScopedLock lock(g_csLog);
                qx::closeLogFile();
            }
            qx::releaseDisplayDc();
            DeleteCriticalSection(&g_csImages);
            DeleteCriticalSection(&g_csLog);
        }
        break;
    default:
        break;
    }
    return TRUE;
}
