// resident_decoder.cpp - a resident identity card (or residence permit) from
// the vendor's per-field texts and the card's text, with the same-card test
// that keeps a card lying on the reader from being reported at every pass.
#include <cstring>
#include <string>

#include "QXIdCardImpl.h"
#include "ansi.h"
#include "card_decode.h"
#include "data_lock.h"
#include "log_line.h"
#include "log_tags.h"

namespace {

// The vendor writes each field into one buffer with no length given; this one
// is far larger than any field it writes, and is never read past its end.
const std::size_t kTextInfoBufferSize = 256;

enum TextInfoIndex {
    kInfoName = 1, kInfoSex, kInfoNation, kInfoBirth, kInfoAddress,
    kInfoNumber, kInfoAuthority, kInfoValidFrom, kInfoValidTo,
};

class TextInfoReader {
public:
    TextInfoReader(VendorCalls& vendor, const unsigned char* record) : m_vendor(vendor), m_record(record) {}
    // The raw text the vendor wrote for the field. The buffer is emptied
    // first: a vendor that writes a short text without its terminator must
    // not leave an earlier field's bytes behind it.
    std::string raw(int index) {
        std::memset(m_buffer, 0, sizeof m_buffer);
        m_vendor.textInfo(m_record, index, m_buffer);
        std::size_t n = 0;
        while (n < sizeof m_buffer && m_buffer[n] != '\0') ++n;
        return std::string(m_buffer, n);
    }

private:
    VendorCalls& m_vendor;
    const unsigned char* m_record;
    char m_buffer[kTextInfoBufferSize];
};

}  // namespace

int QXIdCardImpl::getGetIdCardInfo(const unsigned char* text, const unsigned char* photo) {
    TextInfoReader info(m_vendor, text);
    // The fields are the vendor's texts as this thread's code page reads them.
    const unsigned int codePage = threadAnsiCodePage();
    const cardtext::AnsiToWide toWide = [codePage](const std::string& t) { return wideFromCodePage(codePage, t); };
    const std::string strIDNumber = codePageFromWide(codePage, toWide(info.raw(kInfoNumber)));

    std::string stored;
    {
        DataLock lock(m_csData);
        stored = m_reported.residentNumber;
    }
    if (!m_bForceReport && strIDNumber == stored) {
        writeLog(kLogInfo, "(%s)  %s m_strIDNumber %s strIDNumber %s", TAG_RESIDENT, "the same idcard number ",
                    maskForLog(stored).c_str(), maskForLog(strIDNumber).c_str());
        return -1;
    }

    std::string vendorTexts[cardtext::kVendorTextCount];
    for (int index = kInfoName; index <= kInfoValidTo; ++index) vendorTexts[index - 1] = info.raw(index);
    cardtext::Card card = cardtext::residentCard(m_strCardText, vendorTexts, toWide);
    card.codePage = codePage;

    for (int index = kInfoName; index <= kInfoValidTo; ++index)
        writeLog(kLogInfo, "(%s) %s", TAG_RESIDENT, maskForLog(info.raw(index)).c_str());

    if (!storeWithPhoto(std::move(card), photo))
        writeLog(kLogWarn, "(%s) %s %s", TAG_RESIDENT, "get idcard image failed!", m_szTempPath);
    return 0;
}
