// init.cpp - initialisation: the vendor libraries beside this library, the
// temp directory, the entry points, plugin.ini and the reader's connection.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QXIdCardImpl.h"
#include "ansi.h"
#include "card_text.h"
#include "log_line.h"
#include "log_tags.h"
#include "module.h"

namespace {

// The full file name of this library, whatever its length.
std::string moduleFileName() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameA(g_hModule, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        if (n < buffer.size()) return std::string(buffer.data(), n);
        if (buffer.size() >= 32768) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

// Composes directory + "\" + file into a MAX_PATH buffer; false when it does not fit.
bool composePath(char (&out)[MAX_PATH], const std::string& dir, const char* file) {
    const int n = std::snprintf(out, sizeof out, "%s\\%s", dir.c_str(), file);
    return n > 0 && n < static_cast<int>(sizeof out);
}

// Loads a vendor library by its full name; a name that does not fit MAX_PATH
// counts as a library that did not load. Logs the failure.
HMODULE loadVendorLibrary(const std::string& dir, const char* file) {
    char name[MAX_PATH];
    HMODULE module = nullptr;
    if (composePath(name, dir, file)) module = VendorCalls::load(name);
    if (!module) writeLog(kLogError, "(%s) load library  failed %s", TAG_INIT, (dir + "\\" + file).c_str());
    return module;
}

template <typename Fn>
void lookUp(HMODULE module, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Every entry point the read sequences and decoders call must be there.
bool hasEveryCalledEntryPoint(const VendorTable& v) {
    const void* const required[] = {
        reinterpret_cast<const void*>(v.HID_OpenPort),  reinterpret_cast<const void*>(v.HID_GetSAMStatus),
        reinterpret_cast<const void*>(v.HID_ReadCard),  reinterpret_cast<const void*>(v.HID_ClosePort),
        reinterpret_cast<const void*>(v.HID_GetSAMID),  reinterpret_cast<const void*>(v.COM_SearchCOM),
        reinterpret_cast<const void*>(v.COM_OpenPort),  reinterpret_cast<const void*>(v.COM_ClosePort),
        reinterpret_cast<const void*>(v.COM_GetSAMID),  reinterpret_cast<const void*>(v.COM_ReadCard),
        reinterpret_cast<const void*>(v.USB_OpenPort),  reinterpret_cast<const void*>(v.USB_ReadCard),
        reinterpret_cast<const void*>(v.USB_ClosePort), reinterpret_cast<const void*>(v.USB_GetSAMID),
        reinterpret_cast<const void*>(v.GetTextInfo),
    };
    for (const void* p : required)
        if (!p) return false;
    return true;
}

}  // namespace

int QXIdCardImpl::Init() {
    if (m_hDll) {
        writeLog(kLogWarn, "(%s) %s", TAG_INIT, "already inited");
        return -1;
    }

    const std::string self = moduleFileName();
    const std::string dir = self.substr(0, cardtext::directoryLength(self, isAnsiLeadByte));

    HMODULE reader = loadVendorLibrary(dir, "trendcote.dll");
    if (!reader) return -1;
    VendorTable table;
    lookUp(reader, "HID_OpenPort", table.HID_OpenPort);
    lookUp(reader, "HID_GetSAMStatus", table.HID_GetSAMStatus);
    lookUp(reader, "HID_ReadCard", table.HID_ReadCard);
    lookUp(reader, "HID_ClosePort", table.HID_ClosePort);
    lookUp(reader, "HID_GetSAMID", table.HID_GetSAMID);
    lookUp(reader, "COM_SearchCOM", table.COM_SearchCOM);
    lookUp(reader, "COM_OpenPort", table.COM_OpenPort);
    lookUp(reader, "COM_ClosePort", table.COM_ClosePort);
    lookUp(reader, "COM_GetSAMID", table.COM_GetSAMID);
    lookUp(reader, "COM_ReadCard", table.COM_ReadCard);
    lookUp(reader, "USB_OpenPort", table.USB_OpenPort);
    lookUp(reader, "USB_ReadCard", table.USB_ReadCard);
    lookUp(reader, "USB_ClosePort", table.USB_ClosePort);
    lookUp(reader, "USB_GetSAMID", table.USB_GetSAMID);
    lookUp(reader, "GetTextInfo", table.GetTextInfo);
    lookUp(reader, "GetPic", table.GetPic);
    lookUp(reader, "GetCert", table.GetCert);
    if (!hasEveryCalledEntryPoint(table)) {
        // A library we could not drive is no better than one that did not load.
        writeLog(kLogError, "(%s) load library  failed %s", TAG_INIT, (dir + "\\trendcote.dll").c_str());
        return -1;
    }
    m_hDll = reader;

    m_hWltDll = loadVendorLibrary(dir, "WltRS.dll");
    if (!m_hWltDll) return -1;

    std::memset(m_szTempPath, 0, sizeof m_szTempPath);
    GetTempPathA(MAX_PATH - 1, m_szTempPath);
    writeLog(kLogInfo, "(%s) idcard temp path %s", TAG_INIT, m_szTempPath);

    lookUp(m_hWltDll, "GetBmp", table.GetBmp);  // may be missing: the photo step reports it
    m_vendor.table = table;

    char iniPath[MAX_PATH];
    m_strIniPath = composePath(iniPath, dir, "plugin.ini") ? iniPath : "";

    m_nPortType = detectConnection(nullptr);
    publishReaderState(m_nPortType != PortType::None);
    switch (m_nPortType) {
    case PortType::Com:
        writeLog(kLogInfo, "(%s) init idcard  ok ! com port ", TAG_INIT);
        return 0;
    case PortType::Usb:
        writeLog(kLogInfo, "(%s) init idcard  ok ! usb port ", TAG_INIT);
        return 0;
    case PortType::Hid:
        writeLog(kLogInfo, "(%s) init idcard  ok ! hid port ", TAG_INIT);
        return 0;
    default:
        break;
    }
    writeLog(kLogWarn, "(%s) init idcard  failed", TAG_INIT);
    return -1;
}
