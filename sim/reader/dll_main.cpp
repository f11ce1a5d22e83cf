// dll_main.cpp - entry point of the simulated trendcote.dll. Only the lock
// is made here; the card file is read at the first call into the library,
// outside the loader lock.
#include <windows.h>

#include "reader_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        simreader::attach(instance);
        DisableThreadLibraryCalls(instance);
        break;
    case DLL_PROCESS_DETACH:
        // At process exit another thread may have died holding the lock.
        if (reserved == nullptr)
            simreader::detach();
        break;
    default:
        break;
    }
    return TRUE;
}
