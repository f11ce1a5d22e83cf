// text_record.cpp - building text records from card file values and reading
// the per-field texts back out of a record.
#include "text_record.h"

#include "code_tables.h"

namespace simcard {

namespace {

// Positions and widths count characters, not bytes. The row order is GetTextInfo's numbering for
// this layout: textInfo takes row index - 1, so index 6 reads "number" at 61. Moving a row changes
// what an index reports.
const FieldSpan kResident[] = {
    {"name", 0, 15},      {"sex", 15, 1},        {"nation", 16, 2},
    {"birth", 18, 8},     {"address", 26, 35},   {"number", 61, 18},
    {"authority", 79, 15}, {"valid_from", 94, 8}, {"valid_to", 102, 8},
};

// Rows are reached by position from kForeignTextInfo, and foreignRecord takes row 4 as the Chinese
// name, so a new row belongs at the end unless both are renumbered.
const FieldSpan kForeign[] = {
    {"en_name", 0, 60},       {"sex", 60, 1},           {"number", 61, 15},
    {"nationality", 76, 3},   {"cn_name", 79, 15},      {"valid_from", 94, 8},
    {"valid_to", 102, 8},     {"birth", 110, 8},        {"card_version", 118, 2},
    {"authority_code", 120, 4},
};

// GetTextInfo's numbering on a foreigner's record, as indexes into kForeign.
const int kForeignTextInfo[kTextInfoFields] = {0, 1, 3, 7, 4, 2, 9, 5, 6};

// Written over a resident record, whose own fields end at 109, so nothing already placed is
// overwritten.
const FieldSpan kPermitExtra[] = {{"pass_number", 110, 9}, {"issue_count", 119, 2}};

// The 2023 card; its English name runs over two pieces (en_name below).
const FieldSpan kForeign2023[] = {
    {"cn_name", 0, 15},      {"sex", 15, 1},          {"renewal_count", 16, 2}, {"birth", 18, 8},
    {"number", 61, 18},      {"valid_from", 94, 8},   {"valid_to", 102, 8},     {"nationality", 121, 3},
    {"previous_link", 125, 3},
};
const FieldSpan kForeign2023NameFirst = {"en_name", 26, 35};
const FieldSpan kForeign2023NameRest = {"en_name", 110, 11};
// GetTextInfo on a 2023 record: 1 English name, 2 sex, 3 nationality, 4 birth,
// 5 Chinese name, 6 number, 7 none, 8 validity start, 9 validity end.
const int kForeign2023TextInfo[kTextInfoFields] = {-1, 1, 7, 3, 0, 4, -2, 5, 6};

// A character index: the mark sits in bytes 248 and 249. None of the field tables covers it, so
// the order of placing fields and mark does not matter.
enum { kCardTypePos = 124 };

// Low byte first. There is no range check, so `pos` must stay within 0 to 127.
void putChar(TextRecord& r, int pos, char16_t c) {
    r[2 * pos] = static_cast<std::uint8_t>(c & 0xFF);
    r[2 * pos + 1] = static_cast<std::uint8_t>(c >> 8);
}

TextRecord blankRecord() {
    TextRecord r{};
    for (int i = 0; i < kTextChars; ++i)
        putChar(r, i, u' ');
    return r;
}

// `pos` counts record characters and `i` UTF-16 units; they part at a surrogate pair, which takes
// two units but one position. A value shorter than the span leaves the rest of it as it was, so
// the padding comes from blankRecord.
void place(TextRecord& r, const FieldSpan& span, const std::u16string& value) {
    int pos = 0;
    for (std::size_t i = 0; i < value.size() && pos < span.width; ++i) {
        char16_t c = value[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
            value[i + 1] <= 0xDFFF)
            ++i;  // a pair: one character the record cannot hold
        // Catches the pair's first half as well as a lone surrogate, so neither kind reaches the
        // record.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        putChar(r, span.start + pos++, c);
    }
}

// Keys without a row in `spans` are passed over silently.
void placeAll(TextRecord& r, const FieldSpan* spans, std::size_t n, const FieldValues& values) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto it = values.find(spans[i].key);
        if (it != values.end())
            place(r, spans[i], it->second);
    }
}

// A foreigner's card without "cn_name" takes "name" for its Chinese name.
void placeNameForChineseName(TextRecord& r, const FieldSpan& cnName, const FieldValues& values) {
    // A "cn_name" that is present but empty still counts, and the Chinese name then stays blank.
    if (values.find("cn_name") != values.end())
        return;
    const auto name = values.find("name");
    if (name != values.end())
        place(r, cnName, name->second);
}

std::u16string fieldText(const std::u16string& chars, const FieldSpan& span) {
    std::u16string s = chars.substr(span.start, span.width);
    // Cutting at the zero comes before trimming, so spaces just ahead of the zero go too: "AB",
    // two spaces, zero, "X" gives "AB".
    const std::size_t zero = s.find(u'\0');
    if (zero != std::u16string::npos)
        s.resize(zero);
    while (!s.empty() && s.back() == u' ')
        s.pop_back();
    return s;
}

std::u16string sexText(const std::u16string& code) {
    if (code == u"1")
        return u"男";
    if (code == u"2")
        return u"女";
    if (code == u"0")
        return u"未知";
    if (code == u"9")
        return u"未说明";
    return code;
}

}  // namespace

TextRecord residentRecord(const FieldValues& values) {
    TextRecord r = blankRecord();
    placeAll(r, kResident, sizeof kResident / sizeof kResident[0], values);
    return r;
}

TextRecord permitRecord(const FieldValues& values) {
    TextRecord r = residentRecord(values);
    placeAll(r, kPermitExtra, sizeof kPermitExtra / sizeof kPermitExtra[0], values);
    // Neither isForeignRecord nor isForeign2023Record matches this mark, which is what sends a
    // permit down the resident path in textInfo.
    putChar(r, kCardTypePos, u'J');
    return r;
}

TextRecord foreign2023Record(const FieldValues& values) {
    TextRecord r = blankRecord();
    placeAll(r, kForeign2023, sizeof kForeign2023 / sizeof kForeign2023[0], values);
    placeNameForChineseName(r, kForeign2023[0], values);
    const auto en = values.find("en_name");
    if (en != values.end()) {
        place(r, kForeign2023NameFirst, en->second);
        // A plain 40-character name puts 35 characters at 26-60 and the other 5 at 110-114. The
        // size test also keeps substr from throwing on a name shorter than 35.
        if (en->second.size() > static_cast<std::size_t>(kForeign2023NameFirst.width))
            place(r, kForeign2023NameRest, en->second.substr(kForeign2023NameFirst.width));
    }
    putChar(r, kCardTypePos, u'Y');
    return r;
}

TextRecord foreignRecord(const FieldValues& values) {
    TextRecord r = blankRecord();
    placeAll(r, kForeign, sizeof kForeign / sizeof kForeign[0], values);
    placeNameForChineseName(r, kForeign[4], values);
    putChar(r, kCardTypePos, u'I');
    return r;
}

std::u16string recordChars(const std::uint8_t* record) {
    std::u16string s(kTextChars, u'\0');
    for (int i = 0; i < kTextChars; ++i)
        s[i] = static_cast<char16_t>(record[2 * i] | record[2 * i + 1] << 8);
    return s;
}

bool isForeignRecord(const std::uint8_t* record) {
    return record[2 * kCardTypePos] == 'I' && record[2 * kCardTypePos + 1] == 0;
}

bool isForeign2023Record(const std::uint8_t* record) {
    return record[2 * kCardTypePos] == 'Y' && record[2 * kCardTypePos + 1] == 0;
}

std::u16string textInfo(const std::uint8_t* record, int index) {
    // This check must come first, since index - 1 goes straight into nine-entry tables below.
    if (record == nullptr || index < 1 || index > kTextInfoFields)
        return u"";
    const std::u16string chars = recordChars(record);
    if (isForeign2023Record(record)) {
        // Values from 0 up are rows of kForeign2023; -1 stands for the name in two pieces and -2
        // for a field this card lacks.
        const int field = kForeign2023TextInfo[index - 1];
        if (field == -2)
            return u"";
        std::u16string text;
        if (field == -1) {
            text = fieldText(chars, kForeign2023NameFirst);
            const std::u16string rest = fieldText(chars, kForeign2023NameRest);
            // With a second piece present, the first is taken again at its full 35 characters. If
            // the 35th is the space between two words, the trimmed text would run them together.
            if (!rest.empty())
                text = chars.substr(kForeign2023NameFirst.start, kForeign2023NameFirst.width) + rest;
        } else {
            text = fieldText(chars, kForeign2023[field]);
        }
        return index == 2 ? sexText(text) : text;
    }
    const bool foreign = isForeignRecord(record);
    const FieldSpan& span = foreign ? kForeign[kForeignTextInfo[index - 1]] : kResident[index - 1];
    const std::u16string text = fieldText(chars, span);
    if (index == 2)
        return sexText(text);
    // On a foreigner's record index 3 is a three-character nationality, so only resident-layout
    // codes are looked up.
    if (index == 3 && !foreign) {
        const char16_t* name = cardtext::nationName(text);
        return name ? std::u16string(name) : text;
    }
    return text;
}

}  // namespace simcard
