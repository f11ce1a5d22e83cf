// resident_decoder.cpp - a resident identity card's fields from the vendor's
// per-field texts, with the same-card test that keeps a card lying on the
// reader from being reported at every pass.
#include <cstring>
#include <string>

#include "QXIdCardImpl.h"
#include "ansi.h"
#include "card_text.h"
#include "data_lock.h"
#include "fpu_guard.h"
#include "log_tags.h"
#include "qx_api.h"
#include "worker_place.h"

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
    TextInfoReader(PFN_GetTextInfo getTextInfo, const unsigned char* record)
        : m_getTextInfo(getTextInfo), m_record(record) {}
    // The raw text the vendor wrote for the field. The buffer is emptied
    // first: a vendor that writes a short text without its terminator must
    // not leave an earlier field's bytes behind it.
    std::string raw(int index) {
        std::memset(m_buffer, 0, sizeof m_buffer);
        const WorkerPlace place(WorkerIn::ReaderCall);
        fpuGuarded(m_getTextInfo, m_record, index, m_buffer);
        std::size_t n = 0;
        while (n < sizeof m_buffer && m_buffer[n] != '\0') ++n;
        return std::string(m_buffer, n);
    }
    std::wstring wide(int index) {
        const std::string text = raw(index);
        return wideFromAnsi(text.data(), text.size());
    }

private:
    PFN_GetTextInfo m_getTextInfo;
    const unsigned char* m_record;
    char m_buffer[kTextInfoBufferSize];
};

}  // namespace

int QXIdCardImpl::getGetIdCardInfo(const unsigned char* text, const unsigned char* photo) {
    TextInfoReader info(m_vendor.GetTextInfo, text);
    const std::string strIDNumber = ansiFromWide(info.wide(kInfoNumber));

    bool same;
    std::string stored;
    {
        DataLock lock(m_csData);
        same = strIDNumber == m_strIDNumber;
        stored = m_strIDNumber;
    }
    if (!m_bForceReport && same) {
        qxWriteInfo(kLogInfo, "(%s)  %s m_strIDNumber %s strIDNumber %s", TAG_RESIDENT, "the same idcard number ",
                    maskForLog(stored).c_str(), maskForLog(strIDNumber).c_str());
        return -1;
    }

    std::string fields[kResidentFieldCount];
    auto store = [&fields](int position, const std::wstring& value) { fields[position - 1] = ansiFromWide(value); };
    auto storeDate = [&store](int position, const std::wstring& date) {
        const cardtext::DateParts parts = cardtext::splitDate(date);
        store(position, parts.year);
        store(position + 1, parts.month);
        store(position + 2, parts.day);
    };
    store(1, info.wide(kInfoName));
    store(2, info.wide(kInfoSex));
    store(3, info.wide(kInfoNation));
    storeDate(4, info.wide(kInfoBirth));
    store(7, info.wide(kInfoAddress));
    store(8, info.wide(kInfoNumber));
    store(9, info.wide(kInfoAuthority));
    storeDate(10, info.wide(kInfoValidFrom));
    storeDate(13, info.wide(kInfoValidTo));

    for (int index = kInfoName; index <= kInfoValidTo; ++index)
        qxWriteInfo(kLogInfo, "(%s) %s", TAG_RESIDENT, maskForLog(info.raw(index)).c_str());

    // A residence permit shares this layout and adds two fields of its own;
    // the free texts are also kept as the card's record holds them.
    const cardtext::CardKind kind = cardtext::cardKindOf(m_strCardText);
    const cardtext::PermitExtras extras = kind == cardtext::CardKind::Permit
                                              ? cardtext::cutPermitExtras(m_strCardText)
                                              : cardtext::PermitExtras();
    const cardtext::ResidentTexts texts = cardtext::cutResidentTexts(m_strCardText);
    std::string passNumber = ansiFromWide(extras.passNumber), issueCount = ansiFromWide(extras.issueCount);

    // The photo is made before anything is stored, and published with the
    // fields: a reader sees the old card and its photo or the new card and
    // its own, and a slow decoder does not hold up readers of the fields.
    cardtext::PhotoFingerprint photoMade;
    const int photoResult = makePhoto(photo, photoMade);
    {
        DataLock lock(m_csData);
        for (int position = 1; position <= kResidentFieldCount; ++position) residentField(position)->swap(fields[position - 1]);
        m_bForeignCard = 0;
        m_photo = photoMade;
        m_nResidentKind = kind == cardtext::CardKind::Permit ? kind : cardtext::CardKind::Resident;
        m_strPassNumber.swap(passNumber);
        m_strIssueCount.swap(issueCount);
        m_wstrName = texts.name;
        m_wstrAddress = texts.address;
        m_wstrIssuingAuthority = texts.authority;
    }
    if (photoResult != 0)
        qxWriteInfo(kLogWarn, "(%s) %s %s", TAG_RESIDENT, "get idcard image failed!", m_szTempPath);
    return 0;
}
