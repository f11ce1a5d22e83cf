// card_text_test.cpp - the pure text logic: record text, cuts, dates, the
// foreign card layout, joins, SAM hex text and log masking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_text.h"

using namespace cardtext;

namespace {

// Checks the card-text functions on records and texts built in memory, without a reader or a card.
// The helpers lay values out at fixed character positions, and the tests then change a name, a
// code or the length and compare the cuts. Several tests separate two outcomes that look alike: a
// field that was assigned but is empty, and a field the text was too short to reach. The
// double-byte rule is passed in as gbkLead, so masking and path results do not depend on the
// system's code page. The tests share no state and can run in any order.
std::vector<unsigned char> record(const std::wstring& text, std::size_t size = 256) {
    std::vector<unsigned char> r(size, 0);
    // Stops unless both bytes of a character fit, so 256 bytes take at most 128 characters and the
    // rest is dropped. The low byte comes first; unused bytes stay zero and end the text.
    for (std::size_t i = 0; i < text.size() && 2 * i + 1 < size; ++i) {
        r[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        r[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    return r;
}

// GBK lead bytes, as the ANSI code page 936 has them.
bool gbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Cuts as well as pads: a value longer than the width loses its tail, so whatever is appended next
// keeps its position.
std::wstring padded(std::wstring s, std::size_t width) {
    s.resize(width, L' ');
    return s;
}

// A foreigner's card text laid out at its positions.
std::wstring foreignText(const std::wstring& enName, wchar_t sex, std::size_t length = 128) {
    // The widths add up to the positions the cuts use: name 0-59, sex 60, number 61-75,
    // nationality 76-78, Chinese name 79-93, dates from 94, 102 and 110, then 118, 120 and the
    // kind letter at 124. Changing one width shifts all that follow.
    std::wstring t = padded(enName, 60) + sex + padded(L"CAN110079010101", 15) + L"CAN" +
                     padded(L"\x53f2\x5bc6\x65af", 15) + L"20200101" + L"20300101" + L"19790101" + L"01" +
                     L"1100" + L"I" + L"   ";
    // A length below 128 cuts the finished layout, which is how the tests make short texts.
    t.resize(length, L' ');
    return t;
}

}  // namespace

TEST(RecordText, EndsAtFirstZeroCharacterAndHoldsAtMost128) {
    EXPECT_EQ(textFromRecord(record(L"AB\x4e2d").data(), 256), L"AB\x4e2d");
    EXPECT_EQ(textFromRecord(record(L"").data(), 256), L"");
    std::vector<unsigned char> full(256, 0x41);  // no zero character at all
    EXPECT_EQ(textFromRecord(full.data(), full.size()).size(), 128u);
    // Character i is byte 2i + 256 * byte 2i+1: the high byte alone is not zero.
    std::vector<unsigned char> highOnly = {0x00, 0x4e, 0x00, 0x00};
    // Bytes 00 4E form the character 0x4E00. A scan that stopped at the first zero byte would
    // return an empty text here.
    EXPECT_EQ(textFromRecord(highOnly.data(), highOnly.size()), std::wstring(1, wchar_t(0x4e00)));
}

TEST(Cuts, ClipToTheEndOfTheText) {
    struct Case { std::wstring date; std::wstring year, month, day; } cases[] = {
        {L"19900307", L"1990", L"03", L"07"},
        {L"199003071234", L"1990", L"03", L"07"},  // past position 7 is dropped
        {L"19900", L"1990", L"0", L""},
        {L"199", L"199", L"", L""},
        {L"", L"", L"", L""},
        {L"\x957f\x671f", L"\x957f\x671f", L"", L""},  // 长期: a text, not a date
    };
    // The parts start at 0, 4 and 6, and each takes what is there: "19900" has one month digit and
    // no day.
    for (const Case& c : cases) {
        const DateParts p = splitDate(c.date);
        EXPECT_EQ(p.year, c.year);
        EXPECT_EQ(p.month, c.month);
        EXPECT_EQ(p.day, c.day);
    }
    // A start past the end gives an empty text, where a plain substr would throw.
    EXPECT_EQ(cut(L"abc", 5, 2), L"");
}

TEST(ForeignCard, FullRecordFillsAll18FieldsWithoutSpaces) {
    const ForeignCuts c = cutForeignCard(foreignText(L"SMITH, JOHN PAUL", L'2'));
    const wchar_t* expected[] = {L"SMITH", L"JOHNPAUL", L"", L"CAN110079010101", L"CAN", L"\x53f2\x5bc6\x65af",
                                 L"2020", L"01", L"01", L"2030", L"01", L"01", L"1979", L"01", L"01",
                                 L"01", L"1100", L"I"};
    for (int i = 0; i < kForeignFields; ++i) {
        EXPECT_TRUE(c.assigned[i]) << "field " << i + 1;
        // Field 3 is the sex, which the cut delivers as a code in c.sex; its assigned flag is
        // still checked above.
        if (i != 2) {
            EXPECT_EQ(c.fields[i], expected[i]) << "field " << i + 1;
        }
    }
    EXPECT_EQ(c.sex, ForeignSex::Female);
}

TEST(ForeignCard, EnglishNameSplitsAtTheFirstComma) {
    struct Case { std::wstring name, part1, part2; } cases[] = {
        {L"SMITH,JOHN", L"SMITH", L"JOHN"},
        {L"NO COMMA NAME", L"", L"NOCOMMANAME"},
        {L",LEADING", L"", L"LEADING"},
        {L"A,B,C", L"A", L"B,C"},
        {L"\x3000IDEO,X", L"\x3000IDEO", L"X"},  // the ideographic space stays
    };
    // Without a comma the whole name goes to the second part and the first stays empty. Ordinary
    // blanks are removed throughout, not just at the ends.
    for (const Case& c : cases) {
        const ForeignCuts cuts = cutForeignCard(foreignText(c.name, L'1'));
        EXPECT_EQ(cuts.fields[0], c.part1) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(cuts.fields[1], c.part2);
    }
}

TEST(ForeignCard, SexCodes) {
    EXPECT_EQ(cutForeignCard(foreignText(L"A,B", L'1')).sex, ForeignSex::Male);
    EXPECT_EQ(cutForeignCard(foreignText(L"A,B", L'2')).sex, ForeignSex::Female);
    EXPECT_EQ(cutForeignCard(foreignText(L"A,B", L'0')).sex, ForeignSex::Other);
    EXPECT_EQ(cutForeignCard(std::wstring(60, L'A')).sex, ForeignSex::Other);  // no character 60
}

TEST(ForeignCard, ShortTextAssignsOnlyTheGroupsItIsLongerThan) {
    // 100 characters: positions 1 to 9; position 9 (characters 100-101) empty.
    const ForeignCuts c = cutForeignCard(foreignText(L"A,B", L'1', 100));
    // Fields 7 to 9 are one date at characters 94 to 101 and are assigned together. With 100
    // characters the year and month are complete, while the day would start at 100 and so is
    // assigned but empty. The next date starts at 102, out of reach.
    for (int field = 1; field <= 9; ++field) EXPECT_TRUE(c.assigned[field - 1]) << field;
    for (int field = 10; field <= 18; ++field) EXPECT_FALSE(c.assigned[field - 1]) << field;
    EXPECT_EQ(c.fields[7], L"01");
    EXPECT_EQ(c.fields[8], L"");

    // Guards: a group is assigned only when the text is longer than its guard.
    const struct { std::size_t length; int field; bool assigned; } guards[] = {
        {76, 5, false}, {77, 5, true}, {79, 6, false}, {80, 6, true}, {124, 18, false}, {125, 18, true},
    };
    // A group needs at least its first character: field 5 starts at 76, so 76 characters miss it
    // and 77 reach it. Field 18 at 124 behaves the same way at 124 and 125.
    for (const auto& g : guards)
        EXPECT_EQ(cutForeignCard(foreignText(L"A,B", L'1', g.length)).assigned[g.field - 1], g.assigned)
            << "length " << g.length << " field " << g.field;
}

TEST(SamId, EachByteInLowerCaseHexWithoutLeadingZeros) {
    const unsigned char zeros[16] = {};
    // A zero byte still gives one digit, so 16 bytes give 16 characters and not 32. The text
    // cannot be split back into bytes: 0F 10 and F1 00 both read "f10".
    EXPECT_EQ(samIdText(zeros, 16), std::string(16, '0'));
    const unsigned char bytes[] = {0x0F, 0x10, 0xAB, 0x05};
    EXPECT_EQ(samIdText(bytes, 2), "f10");
    EXPECT_EQ(samIdText(bytes, 4), "f10ab5");
}

TEST(Join, SeparatorsBetweenNeighboursOnly) {
    const std::string a = "a", empty, c = "c";
    // An empty field keeps its separators, so the number of fields can still be counted. The list
    // holds pointers, so the strings must outlive the call.
    EXPECT_EQ(joinFields({&a, &empty, &c}), "a;;c");
    EXPECT_EQ(joinFields({&a, &c, &empty}), "a;c;");
    EXPECT_EQ(joinFields({&a}), "a");
    EXPECT_EQ(joinFields({}), "");
}

TEST(Mask, OneStarPerCharacterOrByte) {
    EXPECT_EQ(maskText("\xd5\xc5\xc8\xfd", gbkLead), "**");         // 张三: two GBK characters
    // The literal is split because a hex escape takes as many hex digits as follow; joined, the
    // "1" would become part of \xc5.
    EXPECT_EQ(maskText("A\xd5\xc5" "1", gbkLead), "***");
    EXPECT_EQ(maskText("\xd5", gbkLead), "*");                       // a cut-off lead byte
    EXPECT_EQ(maskText("", gbkLead), "");
    const unsigned char bytes[] = {'1', '2', '3', 0, '4'};
    // Counting stops at the first zero, so the '4' behind it adds no star.
    EXPECT_EQ(maskBytes(bytes, sizeof bytes), "***");
    const unsigned char noZero[] = {'1', '2', '3'};
    EXPECT_EQ(maskBytes(noZero, sizeof noZero), "***");  // never past the buffer
}

TEST(Directory, LastBackslashOutsideDoubleByteCharacters) {
    // GBK trail bytes include 0x5C, the backslash (for example 0x81 0x5C).
    const struct { std::string path; std::size_t length; } cases[] = {
        {"C:\\dir\\recogn.dll", 6},
        {"recogn.dll", 0},
        {"C:\\a\x81\\b.dll", 2},            // trail byte 0x5C is no separator
        {"C:\\a\x81\\\\b.dll", 6},
        {"\\x.dll", 0},
    };
    // The length excludes the separator itself, so a bare file name and a file in the root both
    // give 0. In the third path the backslash at 5 is the second half of a character, which leaves
    // the one at 2.
    for (const auto& c : cases) EXPECT_EQ(directoryLength(c.path, gbkLead), c.length) << c.path;
}

// ---- The newer kinds ----

namespace {

// A 2023 foreigner's card text: English name 26-60 and 110-120.
std::wstring foreign2023Text(const std::wstring& enName) {
    std::wstring t(128, L' ');
    // Replaces as many characters as it writes, so the text stays 128 long and later positions do
    // not move.
    auto put = [&t](std::size_t pos, const std::wstring& v) { t.replace(pos, v.size(), v); };
    put(0, L"\x53f2\x5bc6\x65af");
    put(15, L"2");
    put(16, L"03");
    put(18, L"19790101");
    put(26, enName.substr(0, 35));
    // The check keeps substr from throwing on a name shorter than 35. Characters past the 46th do
    // not fit in either piece and are dropped.
    if (enName.size() > 35) put(110, enName.substr(35, 11));
    put(61, L"931036197901010014");
    put(94, L"20240101");
    put(102, L"20340101");
    put(121, L"CAN");
    put(124, L"Y");
    put(125, L"C A");
    return t;
}

}  // namespace

TEST(CardKind, CharacterAt124ExactlyAndCaseSensitively) {
    std::wstring t(128, L' ');
    const struct {
        wchar_t c;
        CardKind kind;
    } cases[] = {{L'I', CardKind::Foreign},   {L'Y', CardKind::Foreign2023}, {L'J', CardKind::Permit},
                 {L'i', CardKind::Resident},  {L'y', CardKind::Resident},    {L'j', CardKind::Resident},
                 {L'\xff39', CardKind::Resident}, {L' ', CardKind::Resident}};
    // The full-width Y (0xFF39) and the lower-case letters fall to Resident, so no case folding or
    // width folding may be added to the comparison.
    for (const auto& c : cases) {
        t[124] = c.c;
        EXPECT_EQ(cardKindOf(t), c.kind) << static_cast<int>(c.c);
    }
    EXPECT_EQ(cardKindOf(std::wstring(124, L'I')), CardKind::Resident);  // 124 characters: no position 124
    EXPECT_EQ(cardKindOf(std::wstring(125, L'I')), CardKind::Foreign);
    EXPECT_EQ(cardKindOf(std::wstring(124, L'Y')), CardKind::Resident);
    EXPECT_EQ(cardKindOf(std::wstring(125, L'Y')), CardKind::Foreign2023);
}

TEST(Foreign2023Card, FieldsAtTheirOwnPositions) {
    const ForeignCuts c = cutForeign2023Card(foreign2023Text(L"LEE, MARY ANN"));
    const std::wstring expected[kForeignFields] = {
        L"LEE",  L"MARYANN", L"", L"931036197901010014", L"CAN", L"\x53f2\x5bc6\x65af", L"2024", L"01", L"01",
        L"2034", L"01",      L"01", L"1979", L"01", L"01", L"", L"", L"Y"};
    // Fields 16 and 17 have no source in this layout, yet they count as assigned with an empty
    // text.
    for (int i = 0; i < kForeignFields; ++i) {
        if (i == 2) continue;  // the sex is given as its code
        EXPECT_EQ(c.fields[i], expected[i]) << "field " << i + 1;
        EXPECT_TRUE(c.assigned[i]) << "field " << i + 1;
    }
    EXPECT_EQ(c.sex, ForeignSex::Female);
    // The printed name keeps its comma and blanks, unlike fields 1 and 2, which are cut from the
    // same characters.
    EXPECT_EQ(c.printedName, L"LEE, MARY ANN");
    EXPECT_EQ(c.renewalCount, L"03");
    EXPECT_EQ(c.previousLink, L"CA");
}

TEST(Foreign2023Card, NameJoinsBothPiecesBeforeTheSplit) {
    // Thirty letters and " BCDE" fill the first piece exactly, so the comma opens the second piece
    // at 110. Splitting before joining would find no comma in the first piece.
    const std::wstring name = std::wstring(30, L'A') + L" BCDE,FGH IJ";  // comma at 35, the second piece's start
    const ForeignCuts c = cutForeign2023Card(foreign2023Text(name));
    EXPECT_EQ(c.fields[0], std::wstring(30, L'A') + L"BCDE");
    EXPECT_EQ(c.fields[1], L"FGHIJ");
    EXPECT_EQ(c.printedName, name);
    // A text that ends before the second piece has only the first.
    const ForeignCuts shortText = cutForeign2023Card(foreign2023Text(name).substr(0, 100));
    // With the second piece gone there is no comma left, so the whole remaining name lands in
    // field 2.
    EXPECT_EQ(shortText.fields[1], std::wstring(30, L'A') + L"BCDE");
    EXPECT_FALSE(shortText.assigned[4]) << "nationality lies past the end";
    EXPECT_FALSE(shortText.previousLinkAssigned);
}

TEST(PermitCard, PassNumberAndIssueCount) {
    std::wstring t(128, L' ');
    t.replace(110, 11, L"H6021 847302");
    // The pass number is the nine characters from 110, "H6021 847", without its blank; the issue
    // count is the next two, "30". The final "2" at 121 belongs to neither.
    const PermitExtras e = cutPermitExtras(t);
    EXPECT_EQ(e.passNumber, L"H6021847");
    EXPECT_EQ(e.issueCount, L"30");
    EXPECT_EQ(cutPermitExtras(std::wstring(112, L'1')).issueCount, L"");
}

TEST(ResidentTexts, PaddingTrimmedInnerBlanksKept) {
    std::wstring t(128, L' ');
    t.replace(0, 4, L"\x9648 \x4dae ");
    t.replace(79, 3, L" AB");
    // Blanks go from both ends only, since an inner blank is part of a resident's name; the
    // foreign layouts remove inner ones too. An all-blank address becomes empty.
    const ResidentTexts r = cutResidentTexts(t);
    EXPECT_EQ(r.name, L"\x9648 \x4dae");
    EXPECT_EQ(r.address, L"");
    EXPECT_EQ(r.authority, L"AB");
}

TEST(PortName, EndsAtTheFirstZeroAndInsideTheBuffer) {
    // A buffer of 10 bytes, as the library keeps the port name.
    const struct { const char* name; std::size_t size; std::size_t length; } cases[] = {
        {"COM3", 10, 4},
        {"COM3\0COM4", 10, 4},
        {"COM123456789", 10, 9},  // the search wrote ten bytes or more: cut to nine
        {"\\\\.\\COM1", 10, 8},
        {"", 10, 0},
        {"COM3", 1, 0},
        {"COM3", 0, 0},
        {nullptr, 10, 0},
    };
    // At most size - 1 bytes count, so 12 characters in a buffer of 10 give 9, and a size of 1
    // gives 0. Size 0 needs its own care, because 0 - 1 would wrap to a huge limit.
    for (const auto& c : cases) EXPECT_EQ(portNameLength(c.name, c.size), c.length) << (c.name ? c.name : "null");
}
