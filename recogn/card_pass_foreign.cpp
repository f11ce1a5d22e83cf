// card_pass_foreign.cpp - the card pass's step for a foreigner's permanent
// residence card, the 2017 card ("I") or the 2023 card ("Y"): the card
// decoded from its text (card_decode.h) with the groups a short text lacks
// kept from the foreign card before, the same-card test (a card lying on the
// reader is reported once, not at every pass), and the eleven lines about
// the card once it is stored.
#include <string>

#include "QXIdCardImpl.h"
#include "ansi.h"
#include "log_line.h"
#include "log_tags.h"

int QXIdCardImpl::getGetForiIdCardInfo(const CardRead& read, cardtext::Card& card) {
    const cardtext::CardKind kind = cardtext::cardKindOf(read.m_strCardText) == cardtext::CardKind::Foreign2023
                                        ? cardtext::CardKind::Foreign2023
                                        : cardtext::CardKind::Foreign;
    const std::shared_ptr<const cardtext::Card> previous = m_store.lastForeign();
    std::optional<cardtext::Card> decoded = cardtext::foreignCard(kind, read.m_strCardText, previous.get());
    if (!decoded) return -1;
    decoded->codePage = threadAnsiCodePage();
    const std::string stored = m_store.reportedNumber(true);
    const std::string number = codePageFromWide(decoded->codePage, decoded->field(4));
    if (!m_bForceReport && number == stored) {
        writeLog(kLogInfo, "(%s)  %s m_strForiCardNumber %s strCardNumber %s", TAG_FOREIGN,
                    "the same idcard number ", maskForLog(stored).c_str(), maskForLog(number).c_str());
        return -1;
    }
    card = std::move(*decoded);
    return 0;
}

void QXIdCardImpl::logForeignCard(const cardtext::Card& card) {
    // Each value is masked on its own: the log keeps the shape, not the data.
    auto m = [&card](int position) {
        return maskForLog(position == 3 ? std::string(cardtext::foreignSexTexts(card.sex).gbk)
                                        : codePageFromWide(card.codePage, card.field(position)));
    };
    writeLog(kLogWarn, "(%s) %s,%s", TAG_FOREIGN, m(1).c_str(), m(2).c_str());
    for (int position : {3, 4, 5, 6}) writeLog(kLogWarn, "(%s) %s", TAG_FOREIGN, m(position).c_str());
    for (int position : {7, 10, 13})
        writeLog(kLogWarn, "(%s) %s%s%s", TAG_FOREIGN, m(position).c_str(), m(position + 1).c_str(),
                    m(position + 2).c_str());
    for (int position : {16, 17, 18}) writeLog(kLogWarn, "(%s) %s", TAG_FOREIGN, m(position).c_str());
}
