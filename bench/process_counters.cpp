// process_counters.cpp - handle, GDI object, memory and CPU figures of the
// current process.
#include "process_counters.h"

#include <windows.h>

#include <psapi.h>

#include <cstring>

namespace bench {

std::size_t openHandles(unsigned maxValue) { return openHandleValues(maxValue).size(); }

std::vector<unsigned> openHandleValues(unsigned maxValue) {
    std::vector<unsigned> values;
    for (unsigned v = 4; v <= maxValue; v += 4) {
        DWORD flags = 0;
        // Only success matters here: the call fails for a value that is no open handle, and the
        // flags it returns are not used.
        if (GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(v)), &flags)) values.push_back(v);
    }
    return values;
}

std::string handleType(unsigned value) {
    // NtQueryObject(handle, ObjectTypeInformation = 2, ...): the type's name
    // is a UNICODE_STRING at the start of the answer.
    typedef LONG(WINAPI * QueryObject)(HANDLE, int, void*, ULONG, ULONG*);
    // Looked up once and kept for later calls, since a soak may ask for the type of many handles.
    static QueryObject query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    if (query == nullptr) return "?";
    // Aligned to 8 because the answer is read in place as a struct holding a pointer.
    alignas(8) unsigned char buffer[1024];
    ULONG length = 0;
    if (query(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value)), 2, buffer, sizeof buffer, &length) != 0)
        return "?";
    struct Name {
        USHORT length, maximum;
        const wchar_t* text;
    };
    const Name* name = reinterpret_cast<const Name*>(buffer);
    std::string out;
    // The length is in bytes and the text need not end in a null, so "Event" comes as 10 and gives
    // 5 characters. The cast keeps only plain ASCII names intact.
    for (USHORT i = 0; name->text != nullptr && i < name->length / 2; ++i) out += static_cast<char>(name->text[i]);
    return out.empty() ? "?" : out;
}

std::size_t gdiObjects(std::string& method) {
    // Zero can mean a failed call as well as no objects, so it leads to the scan below instead of
    // being returned.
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
    // Each step goes to the end of the region just described, so free and reserved ranges are
    // crossed in one query each. Mapped files and loaded images are not MEM_PRIVATE and stay out
    // of the sum.
    while (at < end && VirtualQuery(at, &m, sizeof m) == sizeof m) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) bytes += m.RegionSize;
        at = static_cast<const char*>(m.BaseAddress) + m.RegionSize;
    }
    return bytes;
}

bool heapBytes(HeapBytes& out) {
    out = HeapBytes();
    std::vector<HANDLE> heaps(64);
    DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    // The return value is the number of heaps, not of slots filled: with 70 heaps the first call
    // returns 70 and the list is fetched again with room for all.
    if (n > heaps.size()) {
        heaps.resize(n);
        n = GetProcessHeaps(n, heaps.data());
    }
    if (n == 0) return false;
    heaps.resize(n < heaps.size() ? n : heaps.size());
    for (HANDLE heap : heaps) {
        // The lock keeps other threads from changing the heap during the walk. A heap that cannot
        // be locked adds nothing to either sum.
        if (!HeapLock(heap)) continue;
        PROCESS_HEAP_ENTRY entry;
        // A null lpData makes HeapWalk start at the heap's first entry.
        entry.lpData = nullptr;
        while (HeapWalk(heap, &entry)) {
            if (entry.wFlags & PROCESS_HEAP_REGION) out.committed += entry.Region.dwCommittedSize;
            else if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) out.inUse += entry.cbData;
        }
        HeapUnlock(heap);
    }
    return true;
}

namespace {
bool memoryCounters(PROCESS_MEMORY_COUNTERS_EX& out) {
    std::memset(&out, 0, sizeof out);
    out.cb = sizeof out;
    return K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&out),
                                   sizeof out) != FALSE;
}

}  // namespace

std::size_t residentBytes() {
    PROCESS_MEMORY_COUNTERS_EX c;
    return memoryCounters(c) ? c.WorkingSetSize : 0;
}

std::size_t reportedPrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX c;
    return memoryCounters(c) ? c.PrivateUsage : 0;
}

double processCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto ms = [](const FILETIME& f) {
        // FILETIME counts 100 ns units, 10,000 to a millisecond: a low part of 156,250 with a high
        // part of 0 gives 15.625 ms.
        return static_cast<double>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime) /
               10000.0;
    };
    return ms(kernel) + ms(user);
}

}  // namespace bench
