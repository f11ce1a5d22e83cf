// init.cpp - initialisation: the vendor libraries beside this library, the
// temp directory, plugin.ini and the reader's connection.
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

}  // namespace

int QXIdCardImpl::Init() {
    if (m_vendor.readerLoaded()) {
        writeLog(kLogWarn, "(%s) %s", TAG_INIT, "already inited");
        return -1;
    }

    const std::string self = moduleFileName();
    const std::string dir = self.substr(0, cardtext::directoryLength(self, isAnsiLeadByte));
    if (const char* failed = m_vendor.load(dir)) {
        writeLog(kLogError, "(%s) load library  failed %s", TAG_INIT, (dir + "\\" + failed).c_str());
        return -1;
    }

    m_photos.takeTempFolder();
    writeLog(kLogInfo, "(%s) idcard temp path %s", TAG_INIT, m_photos.tempPath());

    // plugin.ini's name must fit a path, as every name the system is given.
    const std::string iniPath = dir + "\\plugin.ini";
    switch (m_link.detect(iniPath.size() < MAX_PATH ? iniPath : std::string())) {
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
