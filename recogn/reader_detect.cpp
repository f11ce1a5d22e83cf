// reader_detect.cpp - how the reader is connected, tried in a fixed order:
// the serial port named in plugin.ini, the serial port the vendor's search
// finds (then remembered in plugin.ini), USB, HID. Initialisation runs it
// once; the card passes run it again while the reader is lost.
#include <cstring>

#include "card_text.h"
#include "reader_link.h"

namespace {
bool stopAsked(const std::atomic<int>* stop) { return stop && stop->load() != 0; }
}  // namespace

ReaderLink::ReaderLink(VendorCalls& vendor, StateShown shown) : m_vendor(vendor), m_shown(std::move(shown)) {}

PortType ReaderLink::detect(const std::string& iniPath) {
    m_strIniPath = iniPath;
    m_nPortType = detectConnection(nullptr);
    show(m_nPortType != PortType::None);
    return m_nPortType;
}

PortType ReaderLink::detectConnection(const std::atomic<int>* stop) {
    const char* iniPath = m_strIniPath.empty() ? nullptr : m_strIniPath.c_str();
    std::memset(m_szComPort, 0, sizeof m_szComPort);
    if (iniPath) GetPrivateProfileStringA("COM", "comport", "", m_szComPort, sizeof m_szComPort, iniPath);

    if (m_vendor.open(PortType::Com, m_szComPort) == 0) {
        m_vendor.close(PortType::Com);
        return PortType::Com;
    }
    // A stop asked meanwhile ends a search between two steps.
    if (stopAsked(stop)) return PortType::None;
    if (m_vendor.searchCom(m_szComPort) == 0) {
        // The search's name is at most 9 characters.
        m_szComPort[cardtext::portNameLength(m_szComPort, sizeof m_szComPort)] = '\0';
        if (m_vendor.open(PortType::Com, m_szComPort) == 0) {
            if (iniPath) WritePrivateProfileStringA("COM", "comport", m_szComPort, iniPath);
            m_vendor.close(PortType::Com);
            return PortType::Com;
        }
    }
    if (stopAsked(stop)) return PortType::None;
    if (m_vendor.open(PortType::Usb, nullptr) == 0) {
        m_vendor.close(PortType::Usb);
        return PortType::Usb;
    }
    if (stopAsked(stop)) return PortType::None;
    if (m_vendor.open(PortType::Hid, nullptr) == 0) {
        m_vendor.close(PortType::Hid);
        return PortType::Hid;
    }
    return PortType::None;
}
