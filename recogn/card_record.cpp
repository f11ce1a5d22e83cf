// card_record.cpp - the whole-card JSON record of a Card.
#include "card_record.h"

#include "code_tables.h"
#include "whole_card.h"

namespace cardtext {

namespace {

// Builds the record in two steps: a card becomes an ordered list of key and value pairs, then a
// writer turns that list and the kind's name into JSON. Both public functions return an empty
// string when the card holds no fields. Otherwise they share entriesOf, which picks the foreign or
// the resident list, so the entries are the same with or without the photo. The caller's GBK
// decoder is used on the resident path alone.
std::string utf8(const std::wstring& text) { return utf8FromWide(text); }

// Reads up to the zero terminator, so the text must not be null; named() tests its pointer before
// calling this.
std::string utf8(const char16_t* text) {
    std::wstring wide;
    for (; *text; ++text) wide.push_back(static_cast<wchar_t>(*text));
    return utf8FromWide(wide);
}

std::u16string u16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// The date is cut by position: 20240131 gives 2024, 01 and 31. Text that is no date is not
// rejected here: 长期 reaches isoDate as the year, with month and day empty.
std::string isoDateOf(const std::wstring& date) {
    const DateParts parts = splitDate(date);
    return isoDate(utf8(parts.year), utf8(parts.month), utf8(parts.day));
}

// The name of a code from its table; a code the table lacks keeps `otherwise`.
std::string named(const char16_t* name, const std::string& otherwise) { return name ? utf8(name) : otherwise; }

const char* kindName(CardKind kind) {
    switch (kind) {
    case CardKind::Permit: return "permit";
    case CardKind::Foreign: return "foreign";
    case CardKind::Foreign2023: return "foreign2023";
    default: return "resident";
    }
}

CardEntries residentEntries(const Card& c, const AnsiToWide& fromGbk) {
    // These values index vendorTexts, so their order must match the order of the texts in that
    // array.
    enum { kName, kSex, kNation, kBirth, kAddress, kNumber, kAuthority, kValidFrom, kValidTo };
    auto vendor = [&](int which) { return fromGbk(c.vendorTexts[which]); };
    // Sex and nation prefer the table's name: code 1 gives 男. For a code the table lacks the
    // vendor's word is used, while the code entry still carries the raw code.
    CardEntries e = {{"name", utf8(c.recordTexts.name)},
                     {"sex", named(sexName(u16(c.sexCode)), utf8(vendor(kSex)))},
                     {"sex_code", utf8(c.sexCode)},
                     {"nation", named(nationName(u16(c.nationCode)), utf8(vendor(kNation)))},
                     {"nation_code", utf8(c.nationCode)},
                     {"birth_date", isoDateOf(vendor(kBirth))},
                     {"address", utf8(c.recordTexts.address)},
                     {"id_number", utf8(vendor(kNumber))},
                     {"issuing_authority", utf8(c.recordTexts.authority)},
                     {"valid_from", isoDateOf(vendor(kValidFrom))},
                     {"valid_to", isoDateOf(vendor(kValidTo))}};
    if (c.kind == CardKind::Permit) {
        e.push_back({"card_type", "J"});
        e.push_back({"pass_number", utf8(c.permit.passNumber)});
        e.push_back({"issue_count", utf8(c.permit.issueCount)});
    }
    return e;
}

CardEntries foreignEntries(const Card& c) {
    auto f = [&](int position) { return utf8(c.field(position)); };
    // Takes the position of the year and reads month and day from the next two: date(13) uses
    // fields 13, 14 and 15.
    auto date = [&](int position) { return isoDate(f(position), f(position + 1), f(position + 2)); };
    CardEntries e = {{"english_name", utf8(c.printedName)},
                     {"english_name_part1", f(1)},
                     {"english_name_part2", f(2)},
                     {"chinese_name", utf8(c.chineseName)},
                     {"sex", named(sexName(u16(c.foreignSexCode)), f(3))},
                     {"sex_code", utf8(c.foreignSexCode)},
                     {"nationality", f(5)},
                     {"birth_date", date(13)},
                     {"card_number", f(4)},
                     {"issuing_authority_code", f(17)},
                     {"valid_from", date(7)},
                     {"valid_to", date(10)},
                     {"card_version", f(16)},
                     {"card_type", f(18)}};
    if (c.kind == CardKind::Foreign2023) {
        e.push_back({"renewal_count", utf8(c.renewalCount)});
        e.push_back({"previous_card_link", utf8(c.previousLink)});
    }
    return e;
}

CardEntries entriesOf(const Card& card, const AnsiToWide& fromGbk) {
    return card.foreign() ? foreignEntries(card) : residentEntries(card, fromGbk);
}

}  // namespace

std::string wholeCardRecord(const Card& card, const AnsiToWide& fromGbk) {
    if (!card.holdsFields()) return std::string();
    return wholeCardJson(kindName(card.kind), entriesOf(card, fromGbk));
}

std::string wholeCardRecordWithPhoto(const Card& card, const AnsiToWide& fromGbk) {
    if (!card.holdsFields()) return std::string();
    // An empty data URL counts as no photo. The pointer refers to the string pngDataUrl() returns
    // by reference, not to a copy, so the card must outlive its use.
    const std::string* photo = card.photo && !card.photo->pngDataUrl().empty() ? &card.photo->pngDataUrl() : nullptr;
    return wholeCardJsonWithPhoto(kindName(card.kind), entriesOf(card, fromGbk), photo);
}

}  // namespace cardtext
