// port_read.cpp - the read sequences of each connection kind. Every read
// opens the port, does its work and closes it again; a failed step logs one
// level-2 line and closes the port if it was opened.
#include <cstring>
#include <string>

#include "QXIdCardImpl.h"
#include "card_text.h"
#include "fpu_guard.h"
#include "log_tags.h"
#include "qx_api.h"
#include "worker_place.h"

namespace {

// One connection kind's calls and texts. `open` hides that COM takes the port name.
struct PortOps {
    const char* tag;
    const char* samFormat;  // two blanks before the identifier for USB and HID, one for COM
    std::string openFailed, statusFailed, samFailed, readFailed, readOk;
    int (*open)(QXIdCardImpl&);
    PFN_GetSAMStatus status;  // HID only
    PFN_GetSAMID getSamId;
    PFN_ReadCard readCard;
    PFN_ClosePort close;
};

PortOps opsFor(QXIdCardImpl& r, PortType kind) {
    const VendorTable& v = r.m_vendor;
    auto texts = [](PortOps ops, const char* prefix) {
        const std::string p = prefix;
        ops.openFailed = p + GBK_OPEN_PORT_FAILED;
        ops.statusFailed = p + GBK_CHECK_STATUS_FAILED;
        ops.samFailed = p + GBK_GET "SAMID" GBK_FAILED;
        ops.readFailed = p + GBK_READ_CARD_FAILED;
        ops.readOk = p + GBK_READ_CARD_OK;
        return ops;
    };
    switch (kind) {
    case PortType::Com:
        return texts({TAG_READ_COM, "(%s)SAM ID: %s", {}, {}, {}, {}, {},
                      [](QXIdCardImpl& o) { return o.m_vendor.COM_OpenPort(o.m_szComPort); }, nullptr,
                      v.COM_GetSAMID, v.COM_ReadCard, v.COM_ClosePort},
                     "COM");
    case PortType::Hid:
        return texts({TAG_READ_HID, "(%s)SAM ID:  %s", {}, {}, {}, {}, {},
                      [](QXIdCardImpl& o) { return o.m_vendor.HID_OpenPort(); }, v.HID_GetSAMStatus,
                      v.HID_GetSAMID, v.HID_ReadCard, v.HID_ClosePort},
                     "HID");
    default:
        return texts({TAG_READ_USB, "(%s)SAM ID:  %s", {}, {}, {}, {}, {},
                      [](QXIdCardImpl& o) { return o.m_vendor.USB_OpenPort(); }, nullptr, v.USB_GetSAMID,
                      v.USB_ReadCard, v.USB_ClosePort},
                     "USB");
    }
}

void logFailure(const PortOps& ops, const std::string& message) {
    qxWriteInfo(kLogWarn, "(%s) %s", ops.tag, message.c_str());
}

// Open, HID status; on failure the line is logged (and the port closed after
// a successful open). True when the port is open and ready.
bool openReady(QXIdCardImpl& r, const PortOps& ops) {
    if (fpuGuarded(ops.open, r) != 0) {
        logFailure(ops, ops.openFailed);
        return false;
    }
    if (ops.status && fpuGuarded(ops.status) != 0) {
        fpuGuarded(ops.close);
        logFailure(ops, ops.statusFailed);
        return false;
    }
    return true;
}

int firstRead(QXIdCardImpl& r, PortType kind, unsigned char* text, unsigned char* photo) {
    const WorkerPlace place(WorkerIn::ReaderCall);
    const PortOps ops = opsFor(r, kind);
    unsigned char sam[kSamIdSize];
    std::memset(sam, 0, sizeof sam);
    if (!openReady(r, ops)) return -1;
    if (fpuGuarded(ops.getSamId, sam) != 0) {
        fpuGuarded(ops.close);
        logFailure(ops, ops.samFailed);
        return -1;
    }
    // The SAM identifier names the reader's security module, not the card holder.
    qxWriteInfo(kLogInfo, ops.samFormat, ops.tag, cardtext::samIdText(sam, sizeof sam).c_str());
    if (fpuGuarded(ops.readCard, text, photo) != 0) {
        fpuGuarded(ops.close);
        logFailure(ops, ops.readFailed);
        return -1;
    }
    fpuGuarded(ops.close);
    qxWriteInfo(kLogInfo, "(%s) %s", ops.tag, ops.readOk.c_str());
    return 0;
}

int secondRead(QXIdCardImpl& r, PortType kind) {
    const WorkerPlace place(WorkerIn::ReaderCall);
    const PortOps ops = opsFor(r, kind);
    if (!openReady(r, ops)) return -1;
    if (fpuGuarded(ops.readCard, r.idcardDataA, r.idcardImageA) != 0) {
        fpuGuarded(ops.close);
        logFailure(ops, ops.readFailed);
        return -1;
    }
    r.m_strCardText = cardtext::textFromRecord(r.idcardDataA, sizeof r.idcardDataA);
    fpuGuarded(ops.close);
    if (kind == PortType::Com) {
        // The records are the card holder's data: only their lengths reach the log.
        qxWriteInfo(kLogInfo, "(%s) %s idcardDataA=%s,idcardImageA =%s", ops.tag, ops.readOk.c_str(),
                    cardtext::maskBytes(r.idcardDataA, sizeof r.idcardDataA).c_str(),
                    cardtext::maskBytes(r.idcardImageA, sizeof r.idcardImageA).c_str());
    } else {
        qxWriteInfo(kLogInfo, "(%s) %s", ops.tag, ops.readOk.c_str());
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
