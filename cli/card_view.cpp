// card_view.cpp - building a card's named entries from the library's fields.
#include "card_view.h"

#include <cstddef>

#include "whole_card.h"

namespace idcard {
namespace {

// Field `index` (1-based), or "" past the end of the list.
const std::string& field(const std::vector<std::string>& fields, int index) {
    // Static because the function returns a reference, and a local or temporary string would be
    // gone by the time the caller reads it. With three fields, index 3 gives fields[2] and index 4
    // gives the empty string.
    static const std::string kEmpty;
    return index >= 1 && static_cast<std::size_t>(index) <= fields.size() ? fields[index - 1] : kEmpty;
}

// The library's own date rule, so that a card reads the same whether it came
// from the whole-card record or field by field.
std::string dateAt(const std::vector<std::string>& fields, int yearIndex) {
    // A date takes three neighbouring fields in the order year, month, day: yearIndex 4 reads
    // fields 4, 5 and 6.
    return cardtext::isoDate(field(fields, yearIndex), field(fields, yearIndex + 1), field(fields, yearIndex + 2));
}

}  // namespace

namespace {
// The one table behind the three lookups below. A new CardKind needs a row here, or kindKey and
// kindLabel will present it as a resident card.
const struct {
    CardKind kind;
    const char* key;
    const char* label;
} kKinds[] = {
    {CardKind::Resident, "resident", "resident identity card"},
    {CardKind::Permit, "permit", "residence permit (Hong Kong, Macau, Taiwan)"},
    {CardKind::Foreign, "foreign", "foreign permanent resident card"},
    {CardKind::Foreign2023, "foreign2023", "foreign permanent resident card (2023)"},
};
}  // namespace

const char* kindKey(CardKind kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.key;
    return "resident";
}

// The match is exact and case-sensitive. On false, *kind keeps its earlier value, so callers must
// test the result.
bool kindFromKey(const std::string& key, CardKind* kind) {
    for (const auto& k : kKinds)
        if (key == k.key) {
            *kind = k.kind;
            return true;
        }
    return false;
}

const char* kindLabel(CardKind kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.label;
    return "resident identity card";
}

// The numbers are 1-based list positions. Dates fill three each (4 to 6, 10 to 12, 13 to 15),
// which accounts for all 15 fields. A short list still yields every entry, with empty values.
CardView residentView(const std::vector<std::string>& f) {
    CardView view;
    view.kind = CardKind::Resident;
    view.entries = {
        {"name", "Name", field(f, 1)},
        {"sex", "Sex", field(f, 2)},
        {"nation", "Nation", field(f, 3)},
        {"birth_date", "Birth date", dateAt(f, 4)},
        {"address", "Address", field(f, 7)},
        {"id_number", "ID number", field(f, 8)},
        {"issuing_authority", "Issuing authority", field(f, 9)},
        {"valid_from", "Valid from", dateAt(f, 10)},
        {"valid_to", "Valid to", dateAt(f, 13)},
    };
    return view;
}

// Entries stand in display order, not list order, so the numbers jump: the Chinese name is field 6
// but comes third. Dates start at 7, 10 and 13, and the birth date is the last of them. Check a
// changed index against the library's list, not against its neighbours here.
CardView foreignView(const std::vector<std::string>& f) {
    CardView view;
    view.kind = CardKind::Foreign;
    view.entries = {
        {"english_name_part1", "English name (part 1)", field(f, 1)},
        {"english_name_part2", "English name (part 2)", field(f, 2)},
        {"chinese_name", "Chinese name", field(f, 6)},
        {"sex", "Sex", field(f, 3)},
        {"nationality", "Nationality", field(f, 5)},
        {"birth_date", "Birth date", dateAt(f, 13)},
        {"card_number", "Card number", field(f, 4)},
        {"issuing_authority_code", "Authority code", field(f, 17)},
        {"valid_from", "Valid from", dateAt(f, 7)},
        {"valid_to", "Valid to", dateAt(f, 10)},
        {"card_version", "Card version", field(f, 16)},
        {"card_type", "Card type", field(f, 18)},
    };
    return view;
}

}  // namespace idcard
