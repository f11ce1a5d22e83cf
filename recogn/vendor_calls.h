// vendor_calls.h - every call into trendcote.dll and WltRS.dll goes through
// here, the loading of them included. Each call runs under the floating-point
// guard (the maker's libraries are known to leave the x87 control word or
// MXCSR changed) and is recorded while it runs: what kind of call is in
// flight and since when, so that a stop that gives up waiting can say what
// the worker is stuck in.
#ifndef RECOGN_VENDOR_CALLS_H
#define RECOGN_VENDOR_CALLS_H

#include <windows.h>

#include <atomic>
#include <string>

#include "reader_connection.h"
#include "vendor_api.h"
#include "vendor_entry_points.h"

// The vendor entry points (vendor_entry_points.h), null where the library
// has none.
struct VendorTable {
#define RECOGN_VENDOR_SLOT(library, need, name, type) type name = nullptr;
    RECOGN_VENDOR_ENTRY_POINTS(RECOGN_VENDOR_SLOT)
#undef RECOGN_VENDOR_SLOT
};

// What a thread of the reader object is busy with outside this library.
enum class OutsideCall : int { None = 0, Reader, PhotoDecoder, HostCallback };

class VendorCalls {
public:
    // Loads trendcote.dll, then WltRS.dll, from `dir` (each by its full name,
    // LoadLibraryExA with LOAD_WITH_ALTERED_SEARCH_PATH) and binds the table.
    // Null when both loaded; else the file name of the library that did not
    // (a name that does not fit MAX_PATH, or a reader library without a
    // required entry point, counts as one that did not load). WltRS.dll is
    // not tried when trendcote.dll failed. Neither is ever unloaded.
    const char* load(const std::string& dir);
    // trendcote.dll is loaded and has every required entry point.
    bool readerLoaded() const { return m_hDll != nullptr; }

    // The port calls of one connection kind. COM opens `comPort`. samStatus
    // is 0 for the kinds without a SAM status call.
    int open(PortType kind, const char* comPort);
    int samStatus(PortType kind);
    int samId(PortType kind, unsigned char* id);
    int readCard(PortType kind, unsigned char* text, unsigned char* photo);
    void close(PortType kind);
    int searchCom(char* port);

    void textInfo(const unsigned char* record, int index, char* out);
    // WltRS.dll has GetBmp.
    bool hasGetBmp() const { return m_table.GetBmp != nullptr; }
    // GetBmp; 0 when WltRS.dll has none.
    int getBmp(const char* wltFile, int mode);

    // What a call in flight is, and how long it has run (ms); None when idle.
    OutsideCall inFlight() const { return static_cast<OutsideCall>(m_inFlight.load()); }
    DWORD inFlightMs() const { return inFlight() == OutsideCall::None ? 0 : GetTickCount() - m_since.load(); }

    // Marks a call out of this library for the length of a scope: the
    // vendor's calls here, the host's callback by the card pass.
    class Scope {
    public:
        Scope(VendorCalls& calls, OutsideCall what);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        VendorCalls& m_calls;
        int m_previous;
    };

private:
    HMODULE m_hDll = nullptr;     // trendcote.dll
    HMODULE m_hWltDll = nullptr;  // WltRS.dll
    VendorTable m_table;
    std::atomic<int> m_inFlight{0};
    std::atomic<DWORD> m_since{0};
};

#endif
