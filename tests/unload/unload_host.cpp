// unload_host.cpp - a host that unloads recogn.dll while its worker polls.
//
// Run in a scenario folder (recogn.dll, qx.dll and the simulated vendor DLLs
// side by side): loads recogn.dll, initialises it, starts the worker, unloads
// the library without stopping it and lets a few passes go by. Exit codes:
// 0 the process outlived the unload and the worker kept polling; 2 the setup
// failed; 3 no pass ran after the unload. A crash ends it with its exception
// code instead.
#include <windows.h>

#include <cstdio>
#include <string>

#include "recogn.h"

namespace {

void __cdecl onCard(int, int) {}

// Calls the worker's passes made so far: USB_OpenPort lines of the simulated
// reader's call log (the vendor library stays loaded after the unload).
int opensSoFar() {
    HMODULE reader = GetModuleHandleA("trendcote.dll");
    typedef int(__cdecl * CallLogFn)(char*, int);
    CallLogFn callLog =
        reader ? reinterpret_cast<CallLogFn>(reinterpret_cast<void*>(GetProcAddress(reader, "SimGetCallLog"))) : nullptr;
    if (!callLog) return -1;
    std::string log(static_cast<size_t>(callLog(nullptr, 0)) + 1, '\0');
    callLog(&log[0], static_cast<int>(log.size()));
    int n = 0;
    for (size_t at = log.find("USB_OpenPort("); at != std::string::npos; at = log.find("USB_OpenPort(", at + 1)) ++n;
    return n;
}

}  // namespace

int main() {
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "\\recogn.dll";
    HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        std::printf("cannot load %s\n", path.c_str());
        return 2;
    }
    auto init = reinterpret_cast<decltype(&InitIdCard)>(reinterpret_cast<void*>(GetProcAddress(library, "InitIdCard")));
    auto discern =
        reinterpret_cast<decltype(&DiscernIdCard)>(reinterpret_cast<void*>(GetProcAddress(library, "DiscernIdCard")));
    if (!init || !discern || init() != 0 || discern(&onCard, 0) != 0) {
        std::printf("cannot start the worker\n");
        return 2;
    }
    Sleep(200);
    FreeLibrary(library);
    const int before = opensSoFar();
    Sleep(1600);  // three passes and more with no card on the reader
    const int after = opensSoFar();
    std::printf("passes after the unload: %d\n", after - before);
    std::fflush(stdout);
    return after > before ? 0 : 3;
}
