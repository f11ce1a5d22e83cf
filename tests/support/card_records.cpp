// card_records.cpp - lays card fields out at their positions.
#include "card_records.h"

namespace testsupport {
namespace {

// Builds each card kind as 128 wide characters and turns them into bytes. The text functions start
// from a blank of spaces and overwrite the spans they list, so positions no field covers stay
// spaces. The record functions pass that text to rawRecord, which does the encoding. Positions
// count characters; the byte offset in a record is twice as large.
const size_t kRecordChars = 128;

// Starts from spaces so every field comes out padded.
std::wstring blank() { return std::wstring(kRecordChars, L' '); }

// `value`, cut to `width`, over the text at `pos`.
void place(std::wstring& t, size_t pos, size_t width, const std::wstring& value) {
    // As many characters go out as come in, so the text keeps its length and later positions hold:
    // a 3-character name of width 15 replaces three spaces and leaves twelve as padding.
    const std::wstring v = value.substr(0, width);
    t.replace(pos, v.size(), v);
}

}  // namespace

std::wstring residentText(const ResidentFields& f) {
    std::wstring t = blank();
    struct { size_t pos, width; const std::wstring& value; } fields[] = {
        {0, 15, f.name},        {15, 1, f.sex},        {16, 2, f.nation},
        {18, 8, f.birth},       {26, 35, f.address},   {61, 18, f.number},
        {79, 15, f.authority},  {94, 8, f.validFrom},  {102, 8, f.validTo},
    };
    for (const auto& field : fields) {
        const std::wstring v = field.value.substr(0, field.width);
        t.replace(field.pos, v.size(), v);
    }
    return t;
}

std::wstring foreignText(const ForeignFields& f) {
    std::wstring t = blank();
    struct { size_t pos, width; const std::wstring& value; } fields[] = {
        {0, 60, f.enName},      {60, 1, f.sex},          {61, 15, f.number},
        {76, 3, f.nationality}, {79, 15, f.cnName},      {94, 8, f.validFrom},
        {102, 8, f.validTo},    {110, 8, f.birth},       {118, 2, f.version},
        {120, 4, f.authorityCode}, {124, 1, f.type},
    };
    for (const auto& field : fields) {
        const std::wstring v = field.value.substr(0, field.width);
        t.replace(field.pos, v.size(), v);
    }
    return t;
}

std::wstring permitText(const PermitFields& f) {
    // The resident fields end at 109, so the permit's own fields land on blanks.
    std::wstring t = residentText(f.common);
    place(t, 110, 9, f.passNumber);
    place(t, 119, 2, f.issueCount);
    place(t, 124, 1, f.type);
    return t;
}

std::wstring foreign2023Text(const Foreign2023Fields& f) {
    std::wstring t = blank();
    struct { size_t pos, width; const std::wstring& value; } fields[] = {
        {0, 15, f.cnName},     {15, 1, f.sex},         {16, 2, f.renewalCount}, {18, 8, f.birth},
        {61, 18, f.number},    {94, 8, f.validFrom},   {102, 8, f.validTo},     {121, 3, f.nationality},
        {124, 1, f.type},      {125, 3, f.previousLink},
    };
    for (const auto& field : fields) place(t, field.pos, field.width, field.value);
    place(t, 26, 35, f.enName);
    // A 40-character name puts 35 at 26 and the other 5 at 110; past 46 the tail is cut. The size
    // test is needed because substr(35) throws on a shorter string.
    if (f.enName.size() > 35) place(t, 110, 11, f.enName.substr(35));
    return t;
}

Record residentRecord(const ResidentFields& fields) { return rawRecord(residentText(fields)); }
Record foreignRecord(const ForeignFields& fields) { return rawRecord(foreignText(fields)); }
Record permitRecord(const PermitFields& fields) { return rawRecord(permitText(fields)); }
Record foreign2023Record(const Foreign2023Fields& fields) { return rawRecord(foreign2023Text(fields)); }

Record rawRecord(const std::wstring& text, size_t size) {
    Record r(size, 0);
    // Stops before a pair that would not fit, so an odd size leaves its last byte zero.
    for (size_t i = 0; i < text.size() && 2 * i + 1 < size; ++i) {
        // Low byte first: 0x5f20 becomes 20 5f.
        r[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        r[2 * i + 1] = static_cast<unsigned char>((text[i] >> 8) & 0xFF);
    }
    return r;
}

}  // namespace testsupport
