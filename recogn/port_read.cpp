// port_read.cpp - the read sequences of each connection kind. Every read
// opens the port, does its work and closes it again; a failed step logs one
// level-2 line and closes the port if it was opened.
#include <cstring>
#include <string>

#include "QXIdCardImpl.h"
#include "card_text.h"
#include "log_line.h"
#include "log_tags.h"

namespace {

// One connection kind's tag and texts.
struct PortTexts {
    const char* tag;
    const char* samFormat;  // two blanks before the identifier for USB and HID, one for COM
    std::string openFailed, statusFailed, samFailed, readFailed, readOk;
};

PortTexts textsFor(PortType kind) {
    const char* tag = kind == PortType::Com ? TAG_READ_COM : kind == PortType::Hid ? TAG_READ_HID : TAG_READ_USB;
    const std::string p = kind == PortType::Com ? "COM" : kind == PortType::Hid ? "HID" : "USB";
    return {tag,
            kind == PortType::Com ? "(%s)SAM ID: %s" : "(%s)SAM ID:  %s",
            p + GBK_OPEN_PORT_FAILED,
            p + GBK_CHECK_STATUS_FAILED,
            p + GBK_GET "SAMID" GBK_FAILED,
            p + GBK_READ_CARD_FAILED,
            p + GBK_READ_CARD_OK};
}

void logFailure(const PortTexts& t, const std::string& message) {
    writeLog(kLogWarn, "(%s) %s", t.tag, message.c_str());
}

// Open, HID status; on failure the line is logged (and the port closed after
// a successful open). True when the port is open and ready.
bool openReady(QXIdCardImpl& r, PortType kind, const PortTexts& t) {
    const bool opened = r.m_vendor.open(kind, r.m_szComPort) == 0;
    if (!opened) logFailure(t, t.openFailed);
    r.noteOpen(opened);  // after the failure line, so a loss it makes is logged after it
    if (!opened) return false;
    if (r.m_vendor.samStatus(kind) != 0) {
        r.m_vendor.close(kind);
        logFailure(t, t.statusFailed);
        return false;
    }
    return true;
}

int firstRead(QXIdCardImpl& r, PortType kind, unsigned char* text, unsigned char* photo) {
    const PortTexts t = textsFor(kind);
    unsigned char sam[kSamIdSize];
    std::memset(sam, 0, sizeof sam);
    if (!openReady(r, kind, t)) return -1;
    if (r.m_vendor.samId(kind, sam) != 0) {
        r.m_vendor.close(kind);
        logFailure(t, t.samFailed);
        return -1;
    }
    // The SAM identifier names the reader's security module, not the card holder.
    writeLog(kLogInfo, t.samFormat, t.tag, cardtext::samIdText(sam, sizeof sam).c_str());
    if (r.m_vendor.readCard(kind, text, photo) != 0) {
        r.m_vendor.close(kind);
        logFailure(t, t.readFailed);
        return -1;
    }
    r.m_vendor.close(kind);
    writeLog(kLogInfo, "(%s) %s", t.tag, t.readOk.c_str());
    return 0;
}

int secondRead(QXIdCardImpl& r, PortType kind) {
    const PortTexts t = textsFor(kind);
    if (!openReady(r, kind, t)) return -1;
    if (r.m_vendor.readCard(kind, r.idcardDataA, r.idcardImageA) != 0) {
        r.m_vendor.close(kind);
        logFailure(t, t.readFailed);
        return -1;
    }
    r.m_strCardText = cardtext::textFromRecord(r.idcardDataA, sizeof r.idcardDataA);
    r.m_vendor.close(kind);
    if (kind == PortType::Com) {
        // The records are the card holder's data: only their lengths reach the log.
        writeLog(kLogInfo, "(%s) %s idcardDataA=%s,idcardImageA =%s", t.tag, t.readOk.c_str(),
                    cardtext::maskBytes(r.idcardDataA, sizeof r.idcardDataA).c_str(),
                    cardtext::maskBytes(r.idcardImageA, sizeof r.idcardImageA).c_str());
    } else {
        writeLog(kLogInfo, "(%s) %s", t.tag, t.readOk.c_str());
    }
    return 0;
}

}  // namespace

int QXIdCardImpl::readUSBdata(unsigned char* text, unsigned char* photo) { return firstRead(*this, PortType::Usb, text, photo); }
int QXIdCardImpl::readUSBdata() { return secondRead(*this, PortType::Usb); }
int QXIdCardImpl::readCOMdata(unsigned char* text, unsigned char* photo) { return firstRead(*this, PortType::Com, text, photo); }
int QXIdCardImpl::readCOMdata() { return secondRead(*this, PortType::Com); }
int QXIdCardImpl::readHIDdata(unsigned char* text, unsigned char* photo) { return firstRead(*this, PortType::Hid, text, photo); }
int QXIdCardImpl::readHIDdata() { return secondRead(*this, PortType::Hid); }
