// process_counters.cpp - handle, GDI object, memory and CPU figures of the
// current process.
#include "process_counters.h"

#include <windows.h>

namespace bench {

std::size_t openHandles(unsigned maxValue) {
    std::size_t n = 0;
    for (unsigned v = 4; v <= maxValue; v += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(v)), &flags)) ++n;
    }
    return n;
}

std::size_t gdiObjects(std::string& method) {
    const DWORD gui = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (gui > 0) {
        method = "GetGuiResources";
        return gui;
    }
    std::size_t n = 0;
    for (ULONG_PTR index = 1; index <= 0xFFFF; ++index)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++n;
    method = n > 0 ? "GetObjectType over the handle table" : "none";
    return n;
}

std::size_t committedPrivateBytes() {
    std::size_t bytes = 0;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const char* at = static_cast<const char*>(info.lpMinimumApplicationAddress);
    const char* end = static_cast<const char*>(info.lpMaximumApplicationAddress);
    MEMORY_BASIC_INFORMATION m;
    while (at < end && VirtualQuery(at, &m, sizeof m) == sizeof m) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) bytes += m.RegionSize;
        at = static_cast<const char*>(m.BaseAddress) + m.RegionSize;
    }
    return bytes;
}

double processCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto ms = [](const FILETIME& f) {
        return static_cast<double>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime) /
               10000.0;
    };
    return ms(kernel) + ms(user);
}

}  // namespace bench
