// card_view.cpp - building a card's named entries from the library's fields.
#include "card_view.h"

#include <cstddef>

namespace idcard {
namespace {

// Field index held at each position (1-based) of the foreign joined record.
// It follows the resident record kind for kind (name, sex, nationality, birth
// date, Chinese name, number, authority, validity); the English name's second
// part goes last.
const int kForeignJoinOrder[kForeignFieldCount] = {1, 3, 5, 13, 14, 15, 6, 4, 17, 7, 8, 9, 10, 11, 12, 16, 18, 2};

bool allDigits(const std::string& s, std::size_t length) {
    if (s.size() != length) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Field `index` (1-based), or "" past the end of the list.
const std::string& field(const std::vector<std::string>& fields, int index) {
    static const std::string kEmpty;
    return index >= 1 && static_cast<std::size_t>(index) <= fields.size() ? fields[index - 1] : kEmpty;
}

std::string dateAt(const std::vector<std::string>& fields, int yearIndex) {
    return joinDate(field(fields, yearIndex), field(fields, yearIndex + 1), field(fields, yearIndex + 2));
}

}  // namespace

namespace {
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

std::string joinDate(const std::string& year, const std::string& month, const std::string& day) {
    if (allDigits(year, 4) && allDigits(month, 2) && allDigits(day, 2)) return year + "-" + month + "-" + day;
    std::string joined;
    for (const std::string* part : {&year, &month, &day}) {
        if (part->empty()) continue;
        if (!joined.empty()) joined += "-";
        joined += *part;
    }
    return joined;
}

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

std::vector<std::string> splitRecord(const std::string& joined) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semicolon = joined.find(';', start);
        if (semicolon == std::string::npos) {
            parts.push_back(joined.substr(start));
            return parts;
        }
        parts.push_back(joined.substr(start, semicolon - start));
        start = semicolon + 1;
    }
}

bool viewFromJoinedRecord(const std::string& joined, CardView* view) {
    const std::vector<std::string> parts = splitRecord(joined);
    if (parts.size() == kResidentFieldCount) {
        *view = residentView(parts);
        return true;
    }
    if (parts.size() == kForeignFieldCount) {
        std::vector<std::string> fields(kForeignFieldCount);
        for (int position = 0; position < kForeignFieldCount; ++position)
            fields[kForeignJoinOrder[position] - 1] = parts[position];
        *view = foreignView(fields);
        return true;
    }
    return false;
}

}  // namespace idcard
