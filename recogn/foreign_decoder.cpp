// foreign_decoder.cpp - a foreigner's permanent residence card's fields, cut
// at fixed positions out of the card's text: the 2017 card ("I") or the 2023
// card ("Y"), each with its own layout, into the same list. Like a resident
// card, a card still lying on the reader is reported once, not at every pass.
#include <string>

#include "QXIdCardImpl.h"
#include "ansi.h"
#include "card_text.h"
#include "data_lock.h"
#include "log_tags.h"
#include "qx_api.h"

namespace {
const char* sexText(cardtext::ForeignSex sex) {
    switch (sex) {
    case cardtext::ForeignSex::Male: return GBK_MALE;
    case cardtext::ForeignSex::Female: return GBK_FEMALE;
    default: return GBK_OTHER;
    }
}
}  // namespace

int QXIdCardImpl::getGetForiIdCardInfo(const unsigned char* photo) {
    const cardtext::CardKind kind = cardtext::cardKindOf(m_strCardText) == cardtext::CardKind::Foreign2023
                                        ? cardtext::CardKind::Foreign2023
                                        : cardtext::CardKind::Foreign;
    if (m_strCardText.size() < cardtext::foreignMinLength(kind)) return -1;

    const cardtext::ForeignCuts cuts = cardtext::cutForeignKind(kind, m_strCardText);
    std::string fields[kForeignFieldCount];
    for (int i = 0; i < kForeignFieldCount; ++i) fields[i] = ansiFromWide(cuts.fields[i]);
    fields[2] = sexText(cuts.sex);
    const std::string& number = fields[3];

    std::string stored;
    bool same;
    {
        DataLock lock(m_csData);
        same = number == m_strForiCardNumber;
        stored = m_strForiCardNumber;
    }
    if (!m_bForceReport && same) {
        qxWriteInfo(kLogInfo, "(%s)  %s m_strForiCardNumber %s strCardNumber %s", TAG_FOREIGN,
                    "the same idcard number ", maskForLog(stored).c_str(), maskForLog(number).c_str());
        return -1;
    }

    // The photo is made first and published with the fields (see the
    // resident decoder).
    cardtext::PhotoFingerprint photoMade;
    const int photoResult = makePhoto(photo, photoMade);

    // What this card stores: its own cuts, and for groups its text is too
    // short for, what the list held before.
    std::string shown[kForeignFieldCount];
    {
        DataLock lock(m_csData);
        m_bForeignCard = 1;
        m_photo = photoMade;
        for (int i = 0; i < kForeignFieldCount; ++i) {
            std::string& member = *foreignField(i + 1);
            if (cuts.assigned[i]) member.swap(fields[i]);
            shown[i] = member;
        }
        m_nForeignKind = kind;
        m_wstrForiEnName = cuts.printedName;
        if (cuts.assigned[5]) m_wstrForiCnName = cuts.fields[5];
        m_strForiRenewalCount = ansiFromWide(cuts.renewalCount);
        if (cuts.previousLinkAssigned) m_strForiPreviousLink = ansiFromWide(cuts.previousLink);
    }

    // Each value is masked on its own: the log keeps the shape, not the data.
    auto m = [&shown](int position) { return maskForLog(shown[position - 1]); };
    qxWriteInfo(kLogWarn, "(%s) %s,%s", TAG_FOREIGN, m(1).c_str(), m(2).c_str());
    for (int position : {3, 4, 5, 6}) qxWriteInfo(kLogWarn, "(%s) %s", TAG_FOREIGN, m(position).c_str());
    for (int position : {7, 10, 13})
        qxWriteInfo(kLogWarn, "(%s) %s%s%s", TAG_FOREIGN, m(position).c_str(), m(position + 1).c_str(),
                    m(position + 2).c_str());
    for (int position : {16, 17, 18}) qxWriteInfo(kLogWarn, "(%s) %s", TAG_FOREIGN, m(position).c_str());

    if (photoResult != 0)
        qxWriteInfo(kLogWarn, "(%s) %s %s", TAG_FOREIGN, "get idcard image failed!", m_szTempPath);
    return 0;
}
