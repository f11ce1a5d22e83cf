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

#include "vendor_api.h"

// How the reader is connected; decided by Init.
enum class PortType : int { None = 0, Usb = 1, Com = 2, Hid = 3 };

// The vendor entry points, in lookup order.
struct VendorTable {
    PFN_OpenPort HID_OpenPort = nullptr;
    PFN_GetSAMStatus HID_GetSAMStatus = nullptr;
    PFN_ReadCard HID_ReadCard = nullptr;
    PFN_ClosePort HID_ClosePort = nullptr;
    PFN_GetSAMID HID_GetSAMID = nullptr;
    PFN_SearchCOM COM_SearchCOM = nullptr;
    PFN_ComOpenPort COM_OpenPort = nullptr;
    PFN_ClosePort COM_ClosePort = nullptr;
    PFN_GetSAMID COM_GetSAMID = nullptr;
    PFN_ReadCard COM_ReadCard = nullptr;
    PFN_OpenPort USB_OpenPort = nullptr;
    PFN_ReadCard USB_ReadCard = nullptr;
    PFN_ClosePort USB_ClosePort = nullptr;
    PFN_GetSAMID USB_GetSAMID = nullptr;
    PFN_GetTextInfo GetTextInfo = nullptr;
    PFN_GetPic GetPic = nullptr;
    PFN_GetCert GetCert = nullptr;
    PFN_GetBmp GetBmp = nullptr;  // from WltRS.dll
};

// What a thread of the reader object is busy with outside this library.
enum class OutsideCall : int { None = 0, Reader, PhotoDecoder, HostCallback };

class VendorCalls {
public:
    VendorTable table;

    // LoadLibraryExA with LOAD_WITH_ALTERED_SEARCH_PATH.
    static HMODULE load(const char* fullName);

    // The port calls of one connection kind. COM opens `comPort`. samStatus
    // is 0 for the kinds without a SAM status call.
    int open(PortType kind, const char* comPort);
    int samStatus(PortType kind);
    int samId(PortType kind, unsigned char* id);
    int readCard(PortType kind, unsigned char* text, unsigned char* photo);
    void close(PortType kind);
    int searchCom(char* port);

    void textInfo(const unsigned char* record, int index, char* out);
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
    std::atomic<int> m_inFlight{0};
    std::atomic<DWORD> m_since{0};
};

#endif
