// port_read.cpp - the read sequences of each connection kind and the two
// reads of a card pass. Every read opens the port, does its work and closes
// it again; a failed step logs one level-2 line and closes the port if it was
// opened.
#include <cstring>
#include <string>

#include "card_text.h"
#include "log_line.h"
#include "log_tags.h"
#include "reader_link.h"

struct ReaderLink::PortTexts {
    const char* tag;
    const char* samFormat;  // two blanks before the identifier for USB and HID, one for COM
    std::string openFailed, statusFailed, samFailed, readFailed, readOk;
};

namespace {

ReaderLink::PortTexts textsFor(PortType kind) {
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

void logFailure(const ReaderLink::PortTexts& t, const std::string& message) {
    writeLog(kLogWarn, "(%s) %s", t.tag, message.c_str());
}

}  // namespace

bool ReaderLink::openReady(PortType kind, const PortTexts& t) {
    const bool opened = m_vendor.open(kind, m_szComPort) == 0;
    if (!opened) logFailure(t, t.openFailed);
    noteOpen(opened);  // after the failure line, so a loss it makes is logged after it
    if (!opened) return false;
    if (m_vendor.samStatus(kind) != 0) {
        m_vendor.close(kind);
        logFailure(t, t.statusFailed);
        return false;
    }
    return true;
}

int ReaderLink::firstRead(PortType kind, unsigned char* text, unsigned char* photo) {
    const PortTexts t = textsFor(kind);
    unsigned char sam[kSamIdSize];
    std::memset(sam, 0, sizeof sam);
    if (!openReady(kind, t)) return -1;
    if (m_vendor.samId(kind, sam) != 0) {
        m_vendor.close(kind);
        logFailure(t, t.samFailed);
        return -1;
    }
    // The SAM identifier names the reader's security module, not the card holder.
    writeLog(kLogInfo, t.samFormat, t.tag, cardtext::samIdText(sam, sizeof sam).c_str());
    if (m_vendor.readCard(kind, text, photo) != 0) {
        m_vendor.close(kind);
        logFailure(t, t.readFailed);
        return -1;
    }
    m_vendor.close(kind);
    writeLog(kLogInfo, "(%s) %s", t.tag, t.readOk.c_str());
    return 0;
}

int ReaderLink::secondRead(PortType kind, unsigned char* text, unsigned char* photo) {
    const PortTexts t = textsFor(kind);
    if (!openReady(kind, t)) return -1;
    if (m_vendor.readCard(kind, text, photo) != 0) {
        m_vendor.close(kind);
        logFailure(t, t.readFailed);
        return -1;
    }
    m_vendor.close(kind);
    if (kind == PortType::Com) {
        // The records are the card holder's data: only their lengths reach the log.
        writeLog(kLogInfo, "(%s) %s idcardDataA=%s,idcardImageA =%s", t.tag, t.readOk.c_str(),
                    cardtext::maskBytes(text, kTextRecordSize).c_str(),
                    cardtext::maskBytes(photo, kPhotoRecordSize).c_str());
    } else {
        writeLog(kLogInfo, "(%s) %s", t.tag, t.readOk.c_str());
    }
    return 0;
}

ReaderLink::ReadResult ReaderLink::read(CardRead& card) {
    const PortType kind = m_nPortType;
    if (kind != PortType::Usb && kind != PortType::Com && kind != PortType::Hid) return ReadResult::Failed;
    if (firstRead(kind, card.idcardData, card.idcardImage) == -1) return ReadResult::NoCard;
    unsigned char idcardDataA[kTextRecordSize] = {};
    unsigned char idcardImageA[kPhotoRecordSize] = {};
    if (secondRead(kind, idcardDataA, idcardImageA) == -1) return ReadResult::Failed;
    card.m_strCardText = cardtext::textFromRecord(idcardDataA, sizeof idcardDataA);
    // A card swapped between the two reads would mix two people's records.
    if (std::memcmp(card.idcardData, idcardDataA, kTextRecordSize) != 0 ||
        std::memcmp(card.idcardImage, idcardImageA, kPhotoRecordSize) != 0)
        return ReadResult::Changed;
    return ReadResult::Read;
}
