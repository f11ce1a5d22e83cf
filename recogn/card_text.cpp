// card_text.cpp - pure text logic of the card records.
#include "card_text.h"

#include <cstdio>

namespace cardtext {

// Cuts fields out of card text by fixed character positions, and has small helpers for log,
// identifier, path and port texts. textFromRecord decodes a record, cardKindOf tells its layout,
// and the cutters read fields from the same string. The foreign layouts are tables walked by
// applyCuts, whose assigned flags tell an empty field from one the text was too short to reach.
// Since cut clips instead of throwing, the cutters also accept short text. Nothing is kept between
// calls.
std::wstring textFromRecord(const unsigned char* record, std::size_t size) {
    std::wstring text;
    if (!record) return text;
    // Testing i + 1 keeps the high byte inside the record; the last byte of an odd size is
    // ignored, so 5 bytes give at most 2 characters.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        wchar_t c = static_cast<wchar_t>(record[i] | (record[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

std::wstring cut(const std::wstring& s, std::size_t pos, std::size_t count) {
    // substr throws when pos lies beyond the end, so that case is answered first; a count running
    // past the end is clipped by substr itself.
    if (pos >= s.size()) return std::wstring();
    return s.substr(pos, count);
}

DateParts splitDate(const std::wstring& date) {
    return DateParts{cut(date, 0, 4), cut(date, 4, 2), cut(date, 6, 2)};
}

std::wstring withoutSpaces(const std::wstring& s) {
    std::wstring out;
    out.reserve(s.size());
    for (wchar_t c : s)
        if (c != L' ') out.push_back(c);
    return out;
}

CardKind cardKindOf(const std::wstring& text) {
    // Text shorter than 125 characters gives an empty type here, which matches no letter and so
    // falls through to Resident.
    const std::wstring type = cut(text, 124, 1);
    if (type == L"I") return CardKind::Foreign;
    if (type == L"Y") return CardKind::Foreign2023;
    if (type == L"J") return CardKind::Permit;
    return CardKind::Resident;
}

const wchar_t* cardTypeText(CardKind kind) {
    switch (kind) {
    case CardKind::Foreign: return L"I";
    case CardKind::Foreign2023: return L"Y";
    case CardKind::Permit: return L"J";
    default: return L"";
    }
}

std::wstring trimSpaces(const std::wstring& s) {
    // Text made of spaces alone has no first character to keep and returns early, so the second
    // search below always finds one. For two spaces, AB and a space, b is 2, the last is 3 and the
    // length 2.
    const std::size_t b = s.find_first_not_of(L' ');
    if (b == std::wstring::npos) return std::wstring();
    return s.substr(b, s.find_last_not_of(L' ') - b + 1);
}

namespace {
// A group of fields assigned together once the text is longer than `guard`.
struct CutSpec {
    int field;  // 1-based
    // A guard of 0 means the field is assigned whatever the length. Fields of one date share a
    // guard so that they change together: with 96 characters, field 7 gets two characters and
    // fields 8 and 9 become empty, yet all three are assigned.
    std::size_t pos, count, guard;
};
// Fields 1 to 3 are missing because the name split and the sex code fill them.
const CutSpec kForeignCuts[] = {
    {4, 61, 15, 0},    {5, 76, 3, 76},     {6, 79, 15, 79},    {7, 94, 4, 94},
    {8, 98, 2, 94},    {9, 100, 2, 94},    {10, 102, 4, 102},  {11, 106, 2, 102},
    {12, 108, 2, 102}, {13, 110, 4, 110},  {14, 114, 2, 110},  {15, 116, 2, 110},
    {16, 118, 2, 118}, {17, 120, 4, 120},  {18, 124, 1, 124},
};

// Fields 1 and 2 from the English name text: split at its first comma;
// without one, field 1 stays empty and field 2 takes the whole name.
void splitEnglishName(const std::wstring& name, ForeignCuts& out) {
    // Later commas stay in field 2. "AB, CD EF" gives "AB" and "CDEF", while printedName keeps
    // "AB, CD EF".
    const std::size_t comma = name.find(L',');
    if (comma == std::wstring::npos) {
        out.fields[1] = withoutSpaces(name);
    } else {
        out.fields[0] = withoutSpaces(name.substr(0, comma));
        out.fields[1] = withoutSpaces(name.substr(comma + 1));
    }
    out.assigned[0] = out.assigned[1] = true;
    out.printedName = trimSpaces(name);
}

ForeignSex sexOf(const std::wstring& code) {
    return code == L"1" ? ForeignSex::Male : code == L"2" ? ForeignSex::Female : ForeignSex::Other;
}

void applyCuts(const std::wstring& text, const CutSpec* specs, std::size_t n, ForeignCuts& out) {
    for (std::size_t i = 0; i < n; ++i) {
        const CutSpec& c = specs[i];
        // A skipped field stays unassigned, which tells the caller to keep its earlier value. The
        // test is "longer than", so a guard equal to pos means at least one character of the field
        // is present.
        if (c.guard != 0 && text.size() <= c.guard) continue;
        out.fields[c.field - 1] = withoutSpaces(cut(text, c.pos, c.count));
        out.assigned[c.field - 1] = true;
    }
}

// The 2023 card: each group is assigned once the text reaches its first
// character; the name and the number need no guard (the decoder requires 61).
const CutSpec kForeign2023Cuts[] = {
    {4, 61, 18, 0},    {5, 121, 3, 121},  {6, 0, 15, 0},      {7, 94, 4, 94},
    {8, 98, 2, 94},    {9, 100, 2, 94},   {10, 102, 4, 102},  {11, 106, 2, 102},
    {12, 108, 2, 102}, {13, 18, 4, 0},    {14, 22, 2, 0},     {15, 24, 2, 0},
    {18, 124, 1, 124},
};

}  // namespace

const ForeignSexTexts& foreignSexTexts(ForeignSex sex) {
    static const ForeignSexTexts kMale{L"\u7537", "\xc4\xd0"}, kFemale{L"\u5973", "\xc5\xae"},
        kOther{L"\u5176\u4ed6", "\xc6\xe4\xcb\xfb"};
    return sex == ForeignSex::Male ? kMale : sex == ForeignSex::Female ? kFemale : kOther;
}

ForeignCuts cutForeignCard(const std::wstring& text) {
    ForeignCuts out;
    splitEnglishName(cut(text, 0, 60), out);
    out.sex = sexOf(cut(text, 60, 1));
    out.assigned[2] = true;
    applyCuts(text, kForeignCuts, sizeof kForeignCuts / sizeof kForeignCuts[0], out);
    // This card has neither: they are empty, not left from an earlier card.
    out.previousLinkAssigned = true;
    return out;
}

ForeignCuts cutForeign2023Card(const std::wstring& text) {
    ForeignCuts out;
    // The name's second piece joins the first only where the text holds it.
    splitEnglishName(cut(text, 26, 35) + cut(text, 110, 11), out);
    out.sex = sexOf(cut(text, 15, 1));
    out.assigned[2] = true;
    applyCuts(text, kForeign2023Cuts, sizeof kForeign2023Cuts / sizeof kForeign2023Cuts[0], out);
    // No card version or authority code on this card: always empty.
    out.fields[15].clear();
    out.fields[16].clear();
    out.assigned[15] = out.assigned[16] = true;
    out.renewalCount = withoutSpaces(cut(text, 16, 2));
    // Same rule as the table guards: 126 characters give a link of one character, and 125 leave it
    // unassigned.
    if (text.size() > 125) {
        out.previousLink = withoutSpaces(cut(text, 125, 3));
        out.previousLinkAssigned = true;
    }
    return out;
}

ForeignCuts cutForeignKind(CardKind kind, const std::wstring& text) {
    // Any kind but Foreign2023 gets the 2017 layout, so the caller must pass a foreign kind.
    return kind == CardKind::Foreign2023 ? cutForeign2023Card(text) : cutForeignCard(text);
}

std::size_t foreignMinLength(CardKind kind) {
    // Both minimums reach the end of the name's first piece: 0 + 60 = 60 and 26 + 35 = 61.
    return kind == CardKind::Foreign2023 ? kForeign2023MinLength : kForeignMinLength;
}

PermitExtras cutPermitExtras(const std::wstring& text) {
    return PermitExtras{withoutSpaces(cut(text, 110, 9)), withoutSpaces(cut(text, 119, 2))};
}

ResidentTexts cutResidentTexts(const std::wstring& text) {
    // Inner spaces survive here, unlike in the foreign fields, because only the ends are trimmed.
    return ResidentTexts{trimSpaces(cut(text, 0, 15)), trimSpaces(cut(text, 26, 35)), trimSpaces(cut(text, 79, 15))};
}

std::string samIdText(const unsigned char* id, std::size_t size) {
    std::string text;
    // A byte prints as at most two hex digits, so they fit with the terminator. There is no zero
    // padding: 01 23 gives "123".
    char digits[4];
    for (std::size_t i = 0; id && i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(id[i]));
        text += digits;
    }
    return text;
}

std::string joinFields(const std::vector<const std::string*>& fields) {
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) joined += ';';
        // A null pointer counts as an empty text and still keeps its separators: a, null, b gives
        // "a;;b".
        if (fields[i]) joined += *fields[i];
    }
    return joined;
}

std::string maskBytes(const unsigned char* bytes, std::size_t maxLength) {
    // The limit is tested before the byte is read, so bytes[maxLength] is never touched; null
    // bytes give an empty mask.
    std::size_t n = 0;
    while (bytes && n < maxLength && bytes[n] != 0) ++n;
    return std::string(n, '*');
}

std::string maskText(const std::string& text, const LeadBytePredicate& isLeadByte) {
    std::string masked;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skips the trail byte so that the pair yields one star. A lead byte at the very end has
        // no partner and counts alone.
        if (isLeadByte && isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ++i;
        masked += '*';
    }
    return masked;
}

std::size_t directoryLength(const std::string& path, const LeadBytePredicate& isLeadByte) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // In GBK a trail byte can have the value of a backslash, so pairs are stepped over before
        // the comparison below.
        if (isLeadByte && isLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            ++i;  // skip the trail byte, whatever its value
            continue;
        }
        if (path[i] == '\\') last = i;
    }
    // The index of the last backslash is also the length before it: C:\a\b.dll gives 4, without
    // the closing backslash.
    return last == std::string::npos ? 0 : last;
}

std::size_t portNameLength(const char* name, std::size_t size) {
    if (!name || size == 0) return 0;
    // Stopping at size - 1 leaves room for a terminator: "COM12" in a buffer of 4 counts as 3.
    std::size_t n = 0;
    while (n + 1 < size && name[n] != '\0') ++n;
    return n;
}

}  // namespace cardtext
