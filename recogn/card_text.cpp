// card_text.cpp - pure text logic of the card records.
#include "card_text.h"

#include <cstdio>

namespace cardtext {

std::wstring textFromRecord(const unsigned char* record, std::size_t size) {
    std::wstring text;
    if (!record) return text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        wchar_t c = static_cast<wchar_t>(record[i] | (record[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

std::wstring cut(const std::wstring& s, std::size_t pos, std::size_t count) {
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

bool isForeignCardText(const std::wstring& text) { return cut(text, 124, 1) == L"I"; }

namespace {
// A group of fields assigned together once the text is longer than `guard`.
struct CutSpec {
    int field;  // 1-based
    std::size_t pos, count, guard;
};
const CutSpec kForeignCuts[] = {
    {4, 61, 15, 0},    {5, 76, 3, 76},     {6, 79, 15, 79},    {7, 94, 4, 94},
    {8, 98, 2, 94},    {9, 100, 2, 94},    {10, 102, 4, 102},  {11, 106, 2, 102},
    {12, 108, 2, 102}, {13, 110, 4, 110},  {14, 114, 2, 110},  {15, 116, 2, 110},
    {16, 118, 2, 118}, {17, 120, 4, 120},  {18, 124, 1, 124},
};
}  // namespace

ForeignCuts cutForeignCard(const std::wstring& text) {
    ForeignCuts out;
    const std::wstring name = cut(text, 0, 60);
    const std::size_t comma = name.find(L',');
    if (comma == std::wstring::npos) {
        out.fields[1] = withoutSpaces(name);
    } else {
        out.fields[0] = withoutSpaces(name.substr(0, comma));
        out.fields[1] = withoutSpaces(name.substr(comma + 1));
    }
    out.assigned[0] = out.assigned[1] = true;

    const std::wstring sex = cut(text, 60, 1);
    out.sex = sex == L"1" ? ForeignSex::Male : sex == L"2" ? ForeignSex::Female : ForeignSex::Other;
    out.assigned[2] = true;

    for (const CutSpec& c : kForeignCuts) {
        if (c.guard != 0 && text.size() <= c.guard) continue;
        out.fields[c.field - 1] = withoutSpaces(cut(text, c.pos, c.count));
        out.assigned[c.field - 1] = true;
    }
    return out;
}

std::wstring foreignCardNumber(const std::wstring& text) { return withoutSpaces(cut(text, 61, 15)); }

std::string samIdText(const unsigned char* id, std::size_t size) {
    std::string text;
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
        if (fields[i]) joined += *fields[i];
    }
    return joined;
}

std::string maskBytes(const unsigned char* bytes, std::size_t maxLength) {
    std::size_t n = 0;
    while (bytes && n < maxLength && bytes[n] != 0) ++n;
    return std::string(n, '*');
}

std::string maskText(const std::string& text, LeadBytePredicate isLeadByte) {
    std::string masked;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isLeadByte && isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ++i;
        masked += '*';
    }
    return masked;
}

std::size_t directoryLength(const std::string& path, LeadBytePredicate isLeadByte) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (isLeadByte && isLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            ++i;  // skip the trail byte, whatever its value
            continue;
        }
        if (path[i] == '\\') last = i;
    }
    return last == std::string::npos ? 0 : last;
}

std::size_t portNameLength(const char* name, std::size_t size) {
    if (!name || size == 0) return 0;
    std::size_t n = 0;
    while (n + 1 < size && name[n] != '\0') ++n;
    return n;
}

}  // namespace cardtext
