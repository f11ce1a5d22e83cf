// card_pass.cpp - one card pass: both reads of the detected connection, the
// card-type test on the text of the second read, the matching decoder and the
// host's callback. The worker and the one-shot read both run it.
#include <cstring>

#include "QXIdCardImpl.h"
#include "card_text.h"
#include "log_line.h"
#include "log_tags.h"

int QXIdCardImpl::thread_fun(unsigned char* text, unsigned char* photo) {
    try {
        if (!findReader()) return -1;  // lost, and not found by this pass
        int (QXIdCardImpl::*first)(unsigned char*, unsigned char*) = nullptr;
        int (QXIdCardImpl::*second)() = nullptr;
        switch (m_nPortType) {
        case PortType::Usb:
            first = &QXIdCardImpl::readUSBdata;
            second = &QXIdCardImpl::readUSBdata;
            break;
        case PortType::Com:
            first = &QXIdCardImpl::readCOMdata;
            second = &QXIdCardImpl::readCOMdata;
            break;
        case PortType::Hid:
            first = &QXIdCardImpl::readHIDdata;
            second = &QXIdCardImpl::readHIDdata;
            break;
        default:
            return -1;
        }
        if ((this->*first)(text, photo) == -1) {
            clearIdCardInfo();  // typically the card was taken away
            return -1;
        }
        if ((this->*second)() == -1) return -1;
        // A card swapped between the two reads would mix two people's
        // records: the pass stores nothing and the next one decides.
        if (std::memcmp(text, idcardDataA, kTextRecordSize) != 0 ||
            std::memcmp(photo, idcardImageA, kPhotoRecordSize) != 0) {
            writeLog(kLogWarn, "(%s) %s", TAG_THREAD_FUN, "card changed between the two reads");
            return -1;
        }

        // The decoder stores the whole card, its kind and photo with it, in
        // one step: the host sees the old card or the new one, never a mix.
        const bool foreign = cardtext::isForeignKind(cardtext::cardKindOf(m_strCardText));
        const int decoded = foreign ? getGetForiIdCardInfo(photo) : getGetIdCardInfo(text, photo);
        if (decoded == -1) return -1;

        if (m_pfnNotify) {
            {
                VendorCalls::Scope inHost(m_vendor, OutsideCall::HostCallback);
                m_pfnNotify(RECOGN_EVENT_CARD, m_nUserData);
            }
            writeLog(kLogInfo, foreign && m_nPortType == PortType::Com ? "(%s) detect Foreigner id card!"
                                                                          : "(%s) detect id card!",
                        TAG_THREAD_FUN);
        }
        return 0;
    } catch (...) {
        // Out of memory in a string operation: this pass read nothing.
        return -1;
    }
}
