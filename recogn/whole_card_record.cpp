// whole_card_record.cpp - the current card as the whole-card JSON record:
// the ANSI fields converted to UTF-8 with the code page they were stored in,
// the free texts taken from the card's own UCS-2 record.
#include <string>

#include "QXIdCardImpl.h"
#include "ansi.h"
#include "whole_card.h"

namespace {

// Builds the JSON record of the card now held, from the reader object's fields. ANSI fields pass
// through UTF-16 on their way to UTF-8, and wide fields are converted directly. The foreign-card
// flag picks one of two sets of fields, the kind within that set adds its extra keys, and the
// finished list goes to wholeCardJson.
std::string utf8(const std::string& ansi) { return cardtext::utf8FromWide(wideFromAnsi(ansi.data(), ansi.size())); }
std::string utf8(const std::wstring& wide) { return cardtext::utf8FromWide(wide); }

std::string date(const std::string& year, const std::string& month, const std::string& day) {
    // The parts are converted before they are joined, so a word standing in for a date also comes
    // out as UTF-8.
    return cardtext::isoDate(utf8(year), utf8(month), utf8(day));
}

}  // namespace

std::string QXIdCardImpl::wholeCardRecord() {
    using cardtext::CardKind;
    cardtext::CardEntries e;
    // The check uses the same flag that picks the branch below. Without a card the result is an
    // empty string, not an empty JSON object.
    if (!holdsCard(m_bForeignCard != 0)) return std::string();
    if (m_bForeignCard == 0) {
        const bool permit = m_nResidentKind == CardKind::Permit;
        // List order is key order in the output. Empty fields are written as "", so the set of
        // keys depends only on the kind of card.
        e = {{"name", utf8(m_wstrName)},
             {"sex", utf8(m_strSex)},
             {"nation", utf8(m_strNation)},
             {"birth_date", date(m_strBirthYear, m_strBirthMonth, m_strBirthDay)},
             {"address", utf8(m_wstrAddress)},
             {"id_number", utf8(m_strIDNumber)},
             {"issuing_authority", utf8(m_wstrIssuingAuthority)},
             {"valid_from", date(m_strValidFromYear, m_strValidFromMonth, m_strValidFromDay)},
             {"valid_to", date(m_strValidToYear, m_strValidToMonth, m_strValidToDay)}};
        // A permit has the nine shared entries plus these three, twelve in all besides "kind".
        if (permit) {
            // This value is fixed here, whereas a foreign card's card_type is read from a field.
            e.push_back({"card_type", "J"});
            e.push_back({"pass_number", utf8(m_strPassNumber)});
            e.push_back({"issue_count", utf8(m_strIssueCount)});
        }
        return cardtext::wholeCardJson(permit ? "permit" : "resident", e);
    }
    // Any other foreign kind is written as "foreign" and lacks the two extra keys below.
    const bool card2023 = m_nForeignKind == CardKind::Foreign2023;
    e = {{"english_name", utf8(m_wstrForiEnName)},
         {"english_name_part1", utf8(m_strForiEnNamePart1)},
         {"english_name_part2", utf8(m_strForiEnNamePart2)},
         {"chinese_name", utf8(m_wstrForiCnName)},
         {"sex", utf8(m_strForiSex)},
         {"nationality", utf8(m_strForiNationality)},
         {"birth_date", date(m_strForiBirthYear, m_strForiBirthMonth, m_strForiBirthDay)},
         {"card_number", utf8(m_strForiCardNumber)},
         {"issuing_authority_code", utf8(m_strForiAuthorityCode)},
         {"valid_from", date(m_strForiValidFromYear, m_strForiValidFromMonth, m_strForiValidFromDay)},
         {"valid_to", date(m_strForiValidToYear, m_strForiValidToMonth, m_strForiValidToDay)},
         {"card_version", utf8(m_strForiCardVersion)},
         {"card_type", utf8(m_strForiCardType)}};
    if (card2023) {
        e.push_back({"renewal_count", utf8(m_strForiRenewalCount)});
        e.push_back({"previous_card_link", utf8(m_strForiPreviousLink)});
    }
    return cardtext::wholeCardJson(card2023 ? "foreign2023" : "foreign", e);
}
