// foreign_decoder.cpp - a foreigner's permanent residence card, cut at fixed
// positions out of the card's text: the 2017 card ("I") or the 2023 card
// ("Y"), each with its own layout, into the same list. Like a resident card,
// a card still lying on the reader is reported once, not at every pass.
#include <string>

#include "QXIdCardImpl.h"
#include "ansi.h"
#include "card_decode.h"
#include "data_lock.h"
#include "log_line.h"
#include "log_tags.h"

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

    std::shared_ptr<const cardtext::Card> previous;
    std::string stored;
    {
        DataLock lock(m_csData);
        previous = m_lastForeignCard;
        stored = m_reported.foreignNumber;
    }
    cardtext::Card card = cardtext::foreignCard(kind, m_strCardText, previous.get());
    card.codePage = threadAnsiCodePage();
    const std::string number = codePageFromWide(card.codePage, card.field(4));
    if (!m_bForceReport && number == stored) {
        writeLog(kLogInfo, "(%s)  %s m_strForiCardNumber %s strCardNumber %s", TAG_FOREIGN,
                    "the same idcard number ", maskForLog(stored).c_str(), maskForLog(number).c_str());
        return -1;
    }

    // Each value is masked on its own: the log keeps the shape, not the data.
    std::string shown[kForeignFieldCount];
    for (int i = 0; i < kForeignFieldCount; ++i) shown[i] = codePageFromWide(card.codePage, card.fields[i]);
    shown[2] = sexText(card.sex);
    const bool photoMade = storeWithPhoto(std::move(card), photo);

    auto m = [&shown](int position) { return maskForLog(shown[position - 1]); };
    writeLog(kLogWarn, "(%s) %s,%s", TAG_FOREIGN, m(1).c_str(), m(2).c_str());
    for (int position : {3, 4, 5, 6}) writeLog(kLogWarn, "(%s) %s", TAG_FOREIGN, m(position).c_str());
    for (int position : {7, 10, 13})
        writeLog(kLogWarn, "(%s) %s%s%s", TAG_FOREIGN, m(position).c_str(), m(position + 1).c_str(),
                    m(position + 2).c_str());
    for (int position : {16, 17, 18}) writeLog(kLogWarn, "(%s) %s", TAG_FOREIGN, m(position).c_str());

    if (!photoMade) writeLog(kLogWarn, "(%s) %s %s", TAG_FOREIGN, "get idcard image failed!", m_szTempPath);
    return 0;
}
