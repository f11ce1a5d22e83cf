// dll_main.cpp - entry point of the simulated WltRS.dll: makes the lock and
// nothing else.
#include <windows.h>

#include "wlt_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        simwlt::attach();
        DisableThreadLibraryCalls(instance);
        break;
    case DLL_PROCESS_DETACH:
        // At process exit another thread may have died holding the lock.
        if (reserved == nullptr)
            simwlt::detach();
        break;
    default:
        break;
    }
    return TRUE;
}
