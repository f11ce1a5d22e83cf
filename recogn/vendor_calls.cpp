// vendor_calls.cpp - the one place that calls the maker's libraries.
#include "vendor_calls.h"

#include "fpu_guard.h"

// Sends the port, text and photo calls through one template, which marks the call as in flight and
// then runs it under the floating-point guard. The port methods pick the table entry by connection
// kind; a value other than Com or Hid takes the USB entry. Scopes can nest, as each one swaps in
// its own mark and its destructor puts the earlier one back. Only getBmp checks its table entry,
// so the others must be filled before use.
VendorCalls::Scope::Scope(VendorCalls& calls, OutsideCall what)
    : m_calls(calls), m_previous(calls.m_inFlight.exchange(static_cast<int>(what))) {
    calls.m_since = GetTickCount();
}

VendorCalls::Scope::~Scope() { m_calls.m_inFlight = m_previous; }

namespace {

// One vendor call: marked as in flight and under the floating-point guard.
template <typename Fn, typename... Args>
auto call(VendorCalls& calls, OutsideCall what, Fn fn, Args... args) -> decltype(fn(args...)) {
    // Declared before the guarded call so that the mark stays until fn has returned and the guard
    // is done, also when the scope is left by an exception.
    VendorCalls::Scope scope(calls, what);
    return fpuGuarded(fn, args...);
}

// A vendor library by its full name; null when it does not load or its name
// does not fit MAX_PATH.
HMODULE loadLibrary(const std::string& dir, const char* file) {
    const std::string name = dir + "\\" + file;
    if (name.size() >= MAX_PATH) return nullptr;
    return fpuGuarded(LoadLibraryExA, name.c_str(), nullptr, static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH));
}

template <typename Fn>
void bind(HMODULE module, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Binds the entry points of `library` from `module`; false when one that it
// requires is missing.
bool bindLibrary(VendorLibrary library, HMODULE module, VendorTable& table) {
    bool complete = true;
#define RECOGN_VENDOR_BIND(lib, need, name, type)                                      \
    if (VendorLibrary::lib == library) {                                               \
        bind(module, #name, table.name);                                               \
        if (VendorNeed::need == VendorNeed::Required && !table.name) complete = false; \
    }
    RECOGN_VENDOR_ENTRY_POINTS(RECOGN_VENDOR_BIND)
#undef RECOGN_VENDOR_BIND
    return complete;
}

}  // namespace

const char* VendorCalls::load(const std::string& dir) {
    const char* const kReaderFile = "trendcote.dll";
    const char* const kPhotoFile = "WltRS.dll";
    VendorTable table;
    // A library we could not drive is no better than one that did not load.
    const HMODULE reader = loadLibrary(dir, kReaderFile);
    if (!reader || !bindLibrary(VendorLibrary::Reader, reader, table)) return kReaderFile;
    m_hDll = reader;
    m_hWltDll = loadLibrary(dir, kPhotoFile);
    if (!m_hWltDll || !bindLibrary(VendorLibrary::Photo, m_hWltDll, table)) return kPhotoFile;
    m_table = table;
    return nullptr;
}

int VendorCalls::open(PortType kind, const char* comPort) {
    switch (kind) {
    case PortType::Com: return call(*this, OutsideCall::Reader, m_table.COM_OpenPort, comPort);
    case PortType::Hid: return call(*this, OutsideCall::Reader, m_table.HID_OpenPort);
    default: return call(*this, OutsideCall::Reader, m_table.USB_OpenPort);
    }
}

int VendorCalls::samStatus(PortType kind) {
    return kind == PortType::Hid ? call(*this, OutsideCall::Reader, m_table.HID_GetSAMStatus) : 0;
}

int VendorCalls::samId(PortType kind, unsigned char* id) {
    switch (kind) {
    case PortType::Com: return call(*this, OutsideCall::Reader, m_table.COM_GetSAMID, id);
    case PortType::Hid: return call(*this, OutsideCall::Reader, m_table.HID_GetSAMID, id);
    default: return call(*this, OutsideCall::Reader, m_table.USB_GetSAMID, id);
    }
}

int VendorCalls::readCard(PortType kind, unsigned char* text, unsigned char* photo) {
    switch (kind) {
    case PortType::Com: return call(*this, OutsideCall::Reader, m_table.COM_ReadCard, text, photo);
    case PortType::Hid: return call(*this, OutsideCall::Reader, m_table.HID_ReadCard, text, photo);
    default: return call(*this, OutsideCall::Reader, m_table.USB_ReadCard, text, photo);
    }
}

void VendorCalls::close(PortType kind) {
    switch (kind) {
    case PortType::Com: call(*this, OutsideCall::Reader, m_table.COM_ClosePort); break;
    case PortType::Hid: call(*this, OutsideCall::Reader, m_table.HID_ClosePort); break;
    default: call(*this, OutsideCall::Reader, m_table.USB_ClosePort); break;
    }
}

int VendorCalls::searchCom(char* port) { return call(*this, OutsideCall::Reader, m_table.COM_SearchCOM, port); }

void VendorCalls::textInfo(const unsigned char* record, int index, char* out) {
    call(*this, OutsideCall::Reader, m_table.GetTextInfo, record, index, out);
}

int VendorCalls::getBmp(const char* wltFile, int mode) {
    return m_table.GetBmp ? call(*this, OutsideCall::PhotoDecoder, m_table.GetBmp, wltFile, mode) : 0;
}
