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

}  // namespace

HMODULE VendorCalls::load(const char* fullName) {
    // The flag makes Windows look for the DLL's own dependencies in the DLL's directory, which
    // works only with a full path.
    return fpuGuarded(LoadLibraryExA, fullName, nullptr, static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH));
}

int VendorCalls::open(PortType kind, const char* comPort) {
    switch (kind) {
    case PortType::Com: return call(*this, OutsideCall::Reader, table.COM_OpenPort, comPort);
    case PortType::Hid: return call(*this, OutsideCall::Reader, table.HID_OpenPort);
    default: return call(*this, OutsideCall::Reader, table.USB_OpenPort);
    }
}

int VendorCalls::samStatus(PortType kind) {
    // Kinds without this call report 0, the success value, so a caller can run the same steps for
    // each kind.
    return kind == PortType::Hid ? call(*this, OutsideCall::Reader, table.HID_GetSAMStatus) : 0;
}

int VendorCalls::samId(PortType kind, unsigned char* id) {
    switch (kind) {
    case PortType::Com: return call(*this, OutsideCall::Reader, table.COM_GetSAMID, id);
    case PortType::Hid: return call(*this, OutsideCall::Reader, table.HID_GetSAMID, id);
    default: return call(*this, OutsideCall::Reader, table.USB_GetSAMID, id);
    }
}

int VendorCalls::readCard(PortType kind, unsigned char* text, unsigned char* photo) {
    switch (kind) {
    case PortType::Com: return call(*this, OutsideCall::Reader, table.COM_ReadCard, text, photo);
    case PortType::Hid: return call(*this, OutsideCall::Reader, table.HID_ReadCard, text, photo);
    default: return call(*this, OutsideCall::Reader, table.USB_ReadCard, text, photo);
    }
}

void VendorCalls::close(PortType kind) {
    switch (kind) {
    case PortType::Com: call(*this, OutsideCall::Reader, table.COM_ClosePort); break;
    case PortType::Hid: call(*this, OutsideCall::Reader, table.HID_ClosePort); break;
    default: call(*this, OutsideCall::Reader, table.USB_ClosePort); break;
    }
}

int VendorCalls::searchCom(char* port) { return call(*this, OutsideCall::Reader, table.COM_SearchCOM, port); }

void VendorCalls::textInfo(const unsigned char* record, int index, char* out) {
    call(*this, OutsideCall::Reader, table.GetTextInfo, record, index, out);
}

int VendorCalls::getBmp(const char* wltFile, int mode) {
    // Here 0 means failure, unlike in the port calls, because GetBmp reports success with 1.
    return table.GetBmp ? call(*this, OutsideCall::PhotoDecoder, table.GetBmp, wltFile, mode) : 0;
}
