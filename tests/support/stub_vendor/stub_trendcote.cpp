// stub_trendcote.cpp - a reader library with entry points left out on purpose.
//
// Built once per STUB_OMIT_<entry> (see CMakeLists.txt). The reader answers on
// USB only, so a library that accepted it would initialise; a library that
// calls an entry point this build lacks would crash instead of failing.
#include <windows.h>

// MSVC exports through a generated .def (undecorated names); MinGW through
// dllexport and --kill-at.
#ifdef _MSC_VER
#define STUB_ENTRY extern "C" int __stdcall
#else
#define STUB_ENTRY extern "C" __declspec(dllexport) int __stdcall
#endif

#ifndef STUB_OMIT_HID_OpenPort
STUB_ENTRY HID_OpenPort() { return -1; }
#endif
#ifndef STUB_OMIT_HID_GetSAMStatus
STUB_ENTRY HID_GetSAMStatus() { return -1; }
#endif
#ifndef STUB_OMIT_HID_ReadCard
STUB_ENTRY HID_ReadCard(unsigned char*, unsigned char*) { return -1; }
#endif
#ifndef STUB_OMIT_HID_ClosePort
STUB_ENTRY HID_ClosePort() { return 0; }
#endif
#ifndef STUB_OMIT_HID_GetSAMID
STUB_ENTRY HID_GetSAMID(unsigned char*) { return -1; }
#endif
#ifndef STUB_OMIT_COM_SearchCOM
STUB_ENTRY COM_SearchCOM(char*) { return -1; }
#endif
#ifndef STUB_OMIT_COM_OpenPort
STUB_ENTRY COM_OpenPort(const char*) { return -1; }
#endif
#ifndef STUB_OMIT_COM_ClosePort
STUB_ENTRY COM_ClosePort() { return 0; }
#endif
#ifndef STUB_OMIT_COM_GetSAMID
STUB_ENTRY COM_GetSAMID(unsigned char*) { return -1; }
#endif
#ifndef STUB_OMIT_COM_ReadCard
STUB_ENTRY COM_ReadCard(unsigned char*, unsigned char*) { return -1; }
#endif
#ifndef STUB_OMIT_USB_OpenPort
STUB_ENTRY USB_OpenPort() { return 0; }
#endif
#ifndef STUB_OMIT_USB_ReadCard
STUB_ENTRY USB_ReadCard(unsigned char*, unsigned char*) { return -1; }
#endif
#ifndef STUB_OMIT_USB_ClosePort
STUB_ENTRY USB_ClosePort() { return 0; }
#endif
#ifndef STUB_OMIT_USB_GetSAMID
STUB_ENTRY USB_GetSAMID(unsigned char*) { return -1; }
#endif
#ifndef STUB_OMIT_GetTextInfo
STUB_ENTRY GetTextInfo(const unsigned char*, int, char* out) {
    if (out) out[0] = '\0';
    return 0;
}
#endif
#ifndef STUB_OMIT_GetPic
STUB_ENTRY GetPic() { return 0; }
#endif
#ifndef STUB_OMIT_GetCert
STUB_ENTRY GetCert() { return 0; }
#endif
