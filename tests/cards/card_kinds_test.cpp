// card_kinds_test.cpp - the four kinds of card end to end: the residence
// permit ("J") and the 2023 foreigner's card ("Y") beside the resident and
// the 2017 foreigner's card; every field, what the newer kinds add (21-26) and
// the whole-card record (27) and the record with its photo (28), checked by
// parsing their JSON and comparing the photo's PNG with GetIdCardPhoto's bitmap.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../reading/bmp_fixture.h"
#include "card_helpers.h"
#include "png_url.h"

using namespace cardtest;
using testsupport::Foreign2023Fields;
using testsupport::ForeignFields;
using testsupport::gbk;
using testsupport::PermitFields;
using testsupport::ResidentFields;
using testsupport::utf8FromWide;
using Json = nlohmann::ordered_json;

namespace {

// The whole-card record as the host gets it, parsed; null when refused.
Json wholeCard(const testsupport::RecognApi& api) {
    // readField does more than fetch: it also checks the terminating zero and the guard byte after
    // it, so each use of this helper tests the copy as well. Text that is not valid JSON makes
    // parse throw, which fails the test instead of returning null.
    const Field f = readField(api, RECOGN_WHOLE_CARD);
    if (f.result <= 0) return Json();
    return Json::parse(f.text);
}

// Index 28 holds index 27's members and the card's photo: exactly the pixels
// of GetIdCardPhoto's bitmap.
void expectRecordWithPhoto(const testsupport::RecognApi& api) {
    // An ASSERT in here ends this helper alone and the calling test runs on, so the call belongs
    // at the end of a test or where a following step does not depend on it.
    const Field f = readField(api, RECOGN_WHOLE_CARD_PHOTO);
    ASSERT_GT(f.result, 0);
    // The size query with a null buffer must agree with what was copied: text length plus one for
    // the zero. A host that allocates by the query would otherwise get too small a buffer.
    EXPECT_EQ(api.GetIdCardData(RECOGN_WHOLE_CARD_PHOTO, nullptr), static_cast<int>(f.text.size()) + 1);
    Json card = Json::parse(f.text);
    // The failure message is cut to 200 characters because the text carries a whole picture and
    // would flood the output.
    ASSERT_TRUE(card.contains("photo") && card["photo"].is_string()) << f.text.substr(0, 200);
    const std::string url = card["photo"].get<std::string>();
    // With the photo taken out, what is left must equal index 27. The ordered_json type compares
    // members in sequence, so a changed order fails here as well as a changed value.
    card.erase("photo");
    EXPECT_EQ(card, wholeCard(api)) << "the same members as the whole-card record";

    bmpfixture::Pixels png, bitmap;
    ASSERT_TRUE(testsupport::pngUrlPixels(url, png));
    // GetIdCardPhoto hands over a bitmap that the caller deletes, so the pixels are copied into
    // `bitmap` first and the handle is not used after DeleteObject.
    HBITMAP photo = api.GetIdCardPhoto();
    ASSERT_TRUE(bmpfixture::readBitmap(photo, bitmap));
    DeleteObject(photo);
    EXPECT_EQ(png.width, bitmap.width);
    EXPECT_EQ(png.height, bitmap.height);
    // Compared through EXPECT_TRUE so that a mismatch prints the sentence and not two long lists
    // of pixels. Width and height are checked separately because equal pixel lists could still
    // have different shapes.
    EXPECT_TRUE(png.rgb == bitmap.rgb) << "the PNG's pixels are the bitmap's";
}

// Expected key/value pairs of the whole-card record (UTF-8 values).
using Entries = std::map<std::string, std::string>;

// The JSON record is UTF-8 while the single fields are GBK, so expected record values go through
// this function and expected fields through present() or presentW(). Mixing them up shows only
// with non-ASCII text.
std::string u8(const std::wstring& s) { return utf8FromWide(s); }

// Sex and nation come in twice: the readable texts as arguments, the codes from the fields
// themselves. Also the base for the permit's entries, so a key added here is expected of both
// kinds.
Entries residentEntries(const ResidentFields& f, const std::wstring& sex, const std::wstring& nation) {
    // Turns "19900307" into "1990-03-07". The input needs at least six characters, since substr
    // throws when its start lies past the end; a validity given as a word shorter than that cannot
    // go through here.
    auto date = [](const std::wstring& d) { return u8(d.substr(0, 4) + L"-" + d.substr(4, 2) + L"-" + d.substr(6, 2)); };
    return {{"kind", "resident"},          {"name", u8(f.name)},
            {"sex", u8(sex)},              {"nation", u8(nation)},
            {"sex_code", u8(f.sex)},       {"nation_code", u8(f.nation)},
            {"birth_date", date(f.birth)}, {"address", u8(f.address)},
            {"id_number", u8(f.number)},   {"issuing_authority", u8(f.authority)},
            {"valid_from", date(f.validFrom)}, {"valid_to", date(f.validTo)}};
}

// Every key of the record has the expected value, and there is no other key.
void expectRecord(const Json& card, const Entries& expected) {
    ASSERT_TRUE(card.is_object()) << card.dump();
    // Equal sizes together with the loop below prove that there is no extra key: if each expected
    // key is found and the counts match, nothing is left over.
    EXPECT_EQ(card.size(), expected.size()) << card.dump();
    for (const auto& e : expected) {
        ASSERT_TRUE(card.contains(e.first)) << "no key " << e.first << " in " << card.dump();
        // get<std::string> throws when the value is a number or null, so a code such as "01" has
        // to be written as a string to pass.
        EXPECT_EQ(card[e.first].get<std::string>(), e.second) << e.first;
    }
    // This works because Json is ordered_json, which keeps the order of writing. The default json
    // type sorts its keys, and "address" would then come before "kind".
    EXPECT_EQ(card.begin().key(), "kind") << "kind comes first";
}

// ---- One table of cards: every field, 21-26 and the record ----

struct KindCase {
    // Doubles as the suffix of the test's name, so it must be unique within the table and made of
    // letters, digits or underscores, which is what gtest accepts there.
    const char* name;
    Record text;
    std::vector<Field> fields;          // 1..15 or 1..18
    std::map<int, Field> extras;        // 21..26
    Entries record;                     // 27
};
// gtest finds this by the argument's namespace and prints the short name; without it a failing
// case would be shown as a dump of the object's bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// Indices 21 to 26 are expected as noField(), result 0, meaning the kind has no such field. That
// differs from empty(), result -1, where the field exists but holds no text.
KindCase residentCase() {
    const ResidentFields f;
    return {"Resident", testsupport::residentRecord(f), residentFieldsOf(f, L"\x7537", L"\x6c49"),
            {{21, noField()}, {22, noField()}, {23, noField()}, {24, noField()}, {25, noField()}, {26, noField()}},
            residentEntries(f, L"\x7537", L"\x6c49")};
}

// Starts from the resident's twelve entries, overwrites "kind" and adds three, which makes
// fifteen. The pass number and issue count are written out as literals, so they must follow the
// defaults of PermitFields if those change.
KindCase permitCase() {
    const PermitFields f;
    Entries record = residentEntries(f.common, L"\x7537", L"\x6c49");
    record["kind"] = "permit";
    record["card_type"] = "J";
    record["pass_number"] = "H60218473";
    record["issue_count"] = "01";
    return {"Permit", testsupport::permitRecord(f), residentFieldsOf(f.common, L"\x7537", L"\x6c49"),
            {{21, present("J")}, {22, present("H60218473")}, {23, present("01")}, {24, noField()},
             {25, noField()}, {26, noField()}},
            record};
}

// The order differs from the resident's: the validity dates stand at 7 to 12 and the birth date at
// 13 to 15. The printed name at 26 keeps its space, while part two at index 2 loses it: "JOHN
// PAUL" becomes "JOHNPAUL".
KindCase foreignCase() {
    ForeignFields f;
    f.enName = L"SMITH,JOHN PAUL";
    return {"Foreign2017", testsupport::foreignRecord(f),
            {present("SMITH"), present("JOHNPAUL"), present(gbkMale()), present("USA110086041701"), present("USA"),
             presentW(f.cnName), present("2021"), present("06"), present("05"), present("2031"), present("11"),
             present("20"), present("1986"), present("04"), present("17"), present("01"), present("1100"),
             present("I")},
            {{21, present("I")}, {22, noField()}, {23, noField()}, {24, noField()}, {25, noField()},
             {26, present("SMITH,JOHN PAUL")}},
            {{"kind", "foreign"}, {"english_name", "SMITH,JOHN PAUL"}, {"english_name_part1", "SMITH"},
             {"english_name_part2", "JOHNPAUL"}, {"chinese_name", u8(f.cnName)}, {"sex", u8(L"\x7537")}, {"sex_code", "1"},
             {"nationality", "USA"}, {"birth_date", "1986-04-17"}, {"card_number", "USA110086041701"},
             {"issuing_authority_code", "1100"}, {"valid_from", "2021-06-05"}, {"valid_to", "2031-11-20"},
             {"card_version", "01"}, {"card_type", "I"}}};
}

// Eighteen fields like the 2017 card, but 16 and 17 are empty(), not noField(): the indices exist
// for this kind and have no text. The record shows the same by keeping "card_version" and
// "issuing_authority_code" with empty strings.
KindCase foreign2023Case() {
    Foreign2023Fields f;
    f.enName = L"SMITH,JOHN PAUL";
    f.sex = L"2";
    return {"Foreign2023", testsupport::foreign2023Record(f),
            {present("SMITH"), present("JOHNPAUL"), present(gbkFemale()), present("931036198806210018"),
             present("USA"), presentW(f.cnName), present("2024"), present("03"), present("05"), present("2034"),
             present("11"), present("28"), present("1988"), present("06"), present("21"), empty(), empty(),
             present("Y")},
            {{21, present("Y")}, {22, noField()}, {23, noField()}, {24, present("01")}, {25, present("USA")},
             {26, present("SMITH,JOHN PAUL")}},
            {{"kind", "foreign2023"}, {"english_name", "SMITH,JOHN PAUL"}, {"english_name_part1", "SMITH"},
             {"english_name_part2", "JOHNPAUL"}, {"chinese_name", u8(f.cnName)}, {"sex", u8(L"\x5973")}, {"sex_code", "2"},
             {"nationality", "USA"}, {"birth_date", "1988-06-21"}, {"card_number", "931036198806210018"},
             {"issuing_authority_code", ""}, {"valid_from", "2024-03-05"}, {"valid_to", "2034-11-28"},
             {"card_version", ""}, {"card_type", "Y"}, {"renewal_count", "01"}, {"previous_card_link", "USA"}}};
}

class EveryKind : public ::testing::TestWithParam<KindCase> {};

// One read feeds all the checks: the numbered fields, the extras, the JSON record and the record
// with photo are different views of the same card, so they must agree without a second ReadIdCard.
TEST_P(EveryKind, FieldsExtrasAndTheWholeCard) {
    const KindCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(c.text);
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(readFields(s.api, static_cast<int>(c.fields.size())), c.fields);
    // The index just past the last field must give result 0: 16 for the resident and permit, 19
    // for both foreign cards. This catches a kind that exposes fields of a longer one.
    EXPECT_EQ(readField(s.api, static_cast<int>(c.fields.size()) + 1), noField());
    for (const auto& e : c.extras) EXPECT_EQ(readField(s.api, e.first), e.second) << "index " << e.first;
    expectRecord(wholeCard(s.api), c.record);
    // The size query gives the record's bytes and its zero, like every field.
    const Field record = readField(s.api, RECOGN_WHOLE_CARD);
    EXPECT_EQ(s.api.GetIdCardData(RECOGN_WHOLE_CARD, nullptr), static_cast<int>(record.text.size()) + 1);
    expectRecordWithPhoto(s.api);
}

// The lambda turns each case's name into the test's, for example
// Cases/EveryKind.FieldsExtrasAndTheWholeCard/Resident, so one kind can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, EveryKind,
                         ::testing::Values(residentCase(), permitCase(), foreignCase(), foreign2023Case()),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// ---- The whole-card record's dates (27): YYYY-MM-DD only when complete ----

TEST(WholeCardDates, IsoOnlyWhenTheVendorsDateIsComplete) {
    Session s;
    ASSERT_TRUE(s.initialised());
    // Eight leading digits are what counts. Seven characters stay as they came, a ninth is
    // dropped, and "1990O307" stays unchanged because its fifth character is the letter O and not
    // a zero.
    const struct {
        const char* vendor;  // GetTextInfo 4, the birth date
        const char* birthDate;
    } cases[] = {
        {"19900307", "1990-03-07"}, {"1990037", "1990037"}, {"199003071", "1990-03-07"},
        {"1990O307", "1990O307"},   {"", ""},
    };
    for (const auto& c : cases) {
        s.reader().setTextInfo(4, c.vendor);
        s.place(testsupport::residentRecord(ResidentFields()));
        ASSERT_EQ(s.api.ReadIdCard(), 0) << c.vendor;
        // If the key is missing, operator[] adds a null and get<std::string> throws, so a record
        // without the date cannot pass, not even in the case that expects an empty string.
        EXPECT_EQ(wholeCard(s.api)["birth_date"].get<std::string>(), c.birthDate) << c.vendor;
    }
}

// ---- Character 124 decides, exactly and case-sensitively ----

struct TypeCase {
    const char* name;
    // Wide on purpose: the fullwidth letters, such as U+FF39, do not fit a char, and they must not
    // be taken for their ASCII look-alikes.
    wchar_t type;
    const char* kind;  // "kind" of the whole-card record
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class KindBoundary : public ::testing::TestWithParam<TypeCase> {};

TEST_P(KindBoundary, OnlyTheExactCapitalLetterSelectsAKind) {
    const TypeCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    // A 2023 layout with the character under test: only "Y" reads it as one.
    std::wstring text = testsupport::foreign2023Text();
    // Counted from zero, so this is the 125th character. The rest of the text keeps the 2023
    // layout, and for that reason the test looks at the kind and the card type alone; other fields
    // may be read from the wrong places.
    text[124] = c.type;
    s.place(testsupport::rawRecord(text));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(wholeCard(s.api).value("kind", ""), c.kind);
    // The kind decides which card type to expect. The cast to char below is exact because just the
    // ASCII letters I, J and Y reach it; the lowercase and fullwidth cases are residents and take
    // the noField() branch.
    const std::string kind = c.kind;
    EXPECT_EQ(readField(s.api, RECOGN_CARD_TYPE),
              kind == "resident" ? noField() : present(std::string(1, static_cast<char>(c.type))));
}

INSTANTIATE_TEST_SUITE_P(Cases, KindBoundary,
                         ::testing::Values(TypeCase{"CapitalI", L'I', "foreign"},
                                           TypeCase{"CapitalY", L'Y', "foreign2023"},
                                           TypeCase{"CapitalJ", L'J', "permit"},
                                           TypeCase{"LowerY", L'y', "resident"},
                                           TypeCase{"LowerJ", L'j', "resident"},
                                           TypeCase{"FullwidthY", L'\xff39', "resident"},
                                           TypeCase{"FullwidthJ", L'\xff2a', "resident"}),
                         [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// Shares its suite name with the fixture above without clashing, as the parameterised tests are
// registered under the prefix "Cases/".
TEST(KindBoundary, TextEndingBeforeCharacter124IsAResidentCard) {
    Session s;
    ASSERT_TRUE(s.initialised());
    // substr(0, 124) keeps characters 0 to 123, so the deciding character is the first one cut
    // off. A reader that looked at it without checking the length would go past the end.
    s.place(testsupport::rawRecord(testsupport::foreign2023Text().substr(0, 124)));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(wholeCard(s.api).value("kind", ""), "resident");
    EXPECT_EQ(readField(s.api, RECOGN_CARD_TYPE), noField());
}

// ---- The 2023 card's previous-card link: characters 125-127 ----

struct LinkCase {
    const char* name;
    // The type stands at 124 and the link at 125 to 127. Length 125 therefore holds nothing of the
    // link, 126 holds the "C" of "CAN", and 128 holds all of it.
    std::size_t length;  // of the second card's text
    Field link;          // index 25 after it
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class PreviousLink : public ::testing::TestWithParam<LinkCase> {};

// A card whose text ends before the link keeps the link of the card before,
// as every group its text is too short for; one character of it is enough.
TEST_P(PreviousLink, TakenOnlyWhereTheTextHoldsIt) {
    const LinkCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::foreign2023Record());
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    // Sets the known starting point: the first card's link must have been stored before the test
    // can tell a kept value from a new one.
    ASSERT_EQ(readField(s.api, RECOGN_PREVIOUS_CARD), present("USA"));

    Foreign2023Fields other;
    // A different number makes the second card recognisable. Checking it before the link shows
    // that the second read took effect, so a kept "USA" cannot come from a read that did nothing.
    other.number = L"931036198806210026";
    other.previousLink = L"CAN";
    const std::wstring text = testsupport::foreign2023Text(other).substr(0, c.length);
    // substr silently returns less when the text is shorter than asked, and the case would then
    // test another length than its name says.
    ASSERT_EQ(text.size(), c.length);
    s.place(testsupport::rawRecord(text));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    ASSERT_EQ(readField(s.api, RECOGN_FOR_CARD_NUMBER), present("931036198806210026")) << "the second card";
    EXPECT_EQ(readField(s.api, RECOGN_PREVIOUS_CARD), c.link);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviousLink,
                         ::testing::Values(LinkCase{"EndsAtTheCardType", 125, present("USA")},
                                           LinkCase{"OneCharacterOfIt", 126, present("C")},
                                           LinkCase{"Whole", 128, present("CAN")}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// ---- The 2023 card's English name runs over two pieces ----

struct NameCase {
    const char* name;
    std::wstring enName;
    Field part1, part2, printed;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class Foreign2023Name : public ::testing::TestWithParam<NameCase> {};

TEST_P(Foreign2023Name, BothPiecesFormOneNameSplitAtTheFirstComma) {
    const NameCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    Foreign2023Fields card;
    card.enName = c.enName;
    s.place(testsupport::foreign2023Record(card));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    // Part one is the text before the first comma and part two the text after it, both without
    // spaces. With no comma, part one is empty() and the whole name goes to part two. The printed
    // name keeps spaces and comma.
    EXPECT_EQ(readField(s.api, RECOGN_FOR_EN_NAME_PART1), c.part1);
    EXPECT_EQ(readField(s.api, RECOGN_FOR_EN_NAME_PART2), c.part2);
    EXPECT_EQ(readField(s.api, RECOGN_EN_NAME_PRINTED), c.printed);
}

// The length matters: a comma right after this surname stands at index 33, and after "XY" at index
// 35. The cases below rely on the seam between the two pieces lying between those positions, so
// another surname must keep the length.
const std::wstring kLongSurname = L"FITZGERALD-MONTGOMERY-WORTHINGTON";  // 33 characters

INSTANTIATE_TEST_SUITE_P(
    Cases, Foreign2023Name,
    ::testing::Values(
        NameCase{"ShortWithComma", L"LI,NA", present("LI"), present("NA"), present("LI,NA")},
        // The comma falls in the second piece: the first piece alone has none.
        NameCase{"CommaInSecondPiece", kLongSurname + L"XY,ANNE MARIE",
                 present(gbk(kLongSurname + L"XY")), present("ANNEMARIE"),
                 present(gbk(kLongSurname + L"XY,ANNE MARIE"))},
        NameCase{"CommaInFirstPieceGivenNamesRunOn", kLongSurname + L",ANNE MARIE",
                 present(gbk(kLongSurname)), present("ANNEMARIE"), present(gbk(kLongSurname + L",ANNE MARIE"))},
        NameCase{"NoCommaAcrossBothPieces", L"ALEXANDRA CHARLOTTE ROSE FITZGERALD MONTGOMERY", empty(),
                 present("ALEXANDRACHARLOTTEROSEFITZGERALDMONTGOMERY"),
                 present("ALEXANDRA CHARLOTTE ROSE FITZGERALD MONTGOMERY")},
        // A word break exactly at the pieces' seam keeps its space in the printed name.
        NameCase{"SpaceAtTheSeam", std::wstring(34, L'A') + L" B,C", present(std::string(34, 'A') + "B"),
                 present("C"), present(std::string(34, 'A') + " B,C")}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// ---- Characters outside GBK: "?" in the ANSI fields, intact in the record ----

TEST(OutsideGbk, PermitNameSurvivesInTheWholeCardOnly) {
    Session s;
    ASSERT_TRUE(s.initialised());
    PermitFields card;
    card.common.name = L"\x9648\x4dae";  // 陈䶮: U+4DAE is not in GBK
    s.place(testsupport::permitRecord(card));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    // The first character takes two bytes in GBK and the missing one becomes a single "?", so the
    // field has three bytes and the result is 4.
    EXPECT_EQ(readField(s.api, RECOGN_RES_NAME), present(gbk(L"\x9648") + "?"));
    EXPECT_EQ(wholeCard(s.api)["name"].get<std::string>(), u8(L"\x9648\x4dae"));
}

TEST(OutsideGbk, Foreign2023ChineseNameSurvivesInTheWholeCardOnly) {
    Session s;
    ASSERT_TRUE(s.initialised());
    Foreign2023Fields card;
    // Here the character outside GBK comes first, the reverse of the permit case, so the
    // conversion also has to carry on correctly after a replacement.
    card.cnName = L"\x4dae\x5bc6";
    s.place(testsupport::foreign2023Record(card));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(readField(s.api, RECOGN_FOR_CN_NAME), present("?" + gbk(L"\x5bc6")));
    EXPECT_EQ(wholeCard(s.api)["chinese_name"].get<std::string>(), u8(L"\x4dae\x5bc6"));
}

// ---- A card lying on the reader is reported once, by its kind's number ----

struct PollCase {
    const char* name;
    // `sameNumber` must differ from `first` in something other than the number; an identical
    // record would not show that the number is what gets compared.
    Record first, sameNumber, otherNumber;
};
void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

PollCase permitPoll() {
    PermitFields a, b;
    a.passNumber = L"H00000001";  // same number, other pass: still the same card
    b.common.number = L"810000199203150132";
    return {"Permit", testsupport::permitRecord(), testsupport::permitRecord(a), testsupport::permitRecord(b)};
}

PollCase foreign2023Poll() {
    Foreign2023Fields a, b;
    a.enName = L"SMITH,JANE";
    b.number = L"931036199001010022";
    return {"Foreign2023", testsupport::foreign2023Record(), testsupport::foreign2023Record(a),
            testsupport::foreign2023Record(b)};
}

class SameCard : public ::testing::TestWithParam<PollCase> {};

TEST_P(SameCard, SuppressedByItsNumberWhilePolling) {
    const PollCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(c.first);
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    // Notifications is one object for the process and has no reset, so waiting for 1 means the
    // first report only if no earlier test in the same process was called back.
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    s.place(c.sameNumber);
    // That no report came can be judged only after the worker has read the second card several
    // times. Counting vendor calls from this moment ties the wait to actual passes and not to the
    // speed of the machine.
    ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 6));  // three more passes
    EXPECT_EQ(Notifications::instance().count(), 1);
    // A lower bound, because the worker keeps polling and the number of such lines depends on when
    // the log is drained.
    EXPECT_GE(s.log.containing("the same idcard number").size(), 2u);
    s.place(c.otherNumber);
    ASSERT_TRUE(Notifications::instance().waitForCount(2));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SameCard, ::testing::Values(permitPoll(), foreign2023Poll()),
                         [](const ::testing::TestParamInfo<PollCase>& info) { return std::string(info.param.name); });

// ---- No value of the newer kinds in the clear in the log ----

TEST(Log, NewerKindsValuesAreMasked) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const PermitFields permit;
    Foreign2023Fields foreign;
    foreign.enName = L"WORTHINGTON,ALEXANDRA";
    s.place(testsupport::permitRecord(permit));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    s.place(testsupport::foreign2023Record(foreign), 2);
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    // The two halves of the English name are listed separately, so a line that shows just one of
    // them is caught too.
    const std::wstring values[] = {permit.common.name, permit.common.number, permit.passNumber,
                                   L"WORTHINGTON", L"ALEXANDRA", foreign.number, foreign.cnName};
    const std::vector<LogLine> lines = s.log.lines();
    // Keeps the search below from passing on an empty log: the foreign card's reading must have
    // left lines under its tag.
    ASSERT_FALSE(s.log.containing(kTagForeign).empty());
    for (const std::wstring& v : values)
        for (const LogLine& l : lines) EXPECT_EQ(l.text.find(gbk(v)), std::string::npos) << "in the clear: " << l.text;
}

// ---- The whole card while the worker changes cards: always one card ----

TEST(WholeCardWhilePolling, EveryRecordIsOneWholeCard) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const Record cards[] = {testsupport::permitRecord(), testsupport::foreign2023Record()};
    s.place(cards[0]);
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));

    // Shared by the four threads without a lock, hence atomic. The threads only count; the
    // expectations are checked by the main thread after they have ended.
    std::atomic<bool> done{false};
    std::atomic<int> records{0}, mixed{0};
    auto reader = [&] {
        std::vector<char> buffer(8192);
        while (!done.load()) {
            const int n = s.api.GetIdCardData(RECOGN_WHOLE_CARD, buffer.data());
            if (n <= 0) continue;
            // The last argument turns exceptions off: broken text gives a discarded value, which
            // is not an object and so counts as mixed. An exception leaving the thread's function
            // would end the whole process.
            const Json card = Json::parse(std::string(buffer.data(), static_cast<size_t>(n) - 1), nullptr, false);
            const std::string kind = card.is_object() ? card.value("kind", "") : "";
            // Each kind is recognised by two values from different members, so a record put
            // together from both cards, such as kind "permit" with the foreign card's number,
            // matches neither line.
            const bool whole =
                (kind == "permit" && card.value("pass_number", "") == "H60218473" &&
                 card.value("id_number", "") == "810000199203150124") ||
                (kind == "foreign2023" && card.value("card_number", "") == "931036198806210018" &&
                 card.value("renewal_count", "") == "01");
            if (!whole) mixed.fetch_add(1);
            records.fetch_add(1);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(reader);
    // Alternate the cards, each taken away in between so it is reported anew.
    for (int round = 1; round <= 6; ++round) {
        s.reader().removeCard();
        // Waits for a further read call before the next card is laid down, so that the worker gets
        // to see the empty reader.
        ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 1));
        // Round 1 places cards[1] with portrait 2, round 2 cards[0] with portrait 1, and so on;
        // each card keeps its own portrait. The first report came before the loop, so round 6
        // waits for a total of 7.
        s.place(cards[round % 2], 1 + round % 2);
        ASSERT_TRUE(Notifications::instance().waitForCount(1 + round));
    }
    // The loops end on this flag alone, so it has to be set before the joins. The threads use the
    // session and the local counters by reference and must be finished before those go out of
    // scope.
    done = true;
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    // Without at least one record, the zero in `mixed` would prove nothing.
    EXPECT_GT(records.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace

namespace {

// ---- The sizes the guide promises, with the worst texts a vendor can write ----

// 256 bytes, no terminator, each vendor text: the longest field there can be.
std::string doubleBytes(int characters) {
    // Two bytes are added per character, so 128 characters fill exactly the 256 bytes of a vendor
    // text.
    std::string out;
    for (int i = 0; i < characters; ++i) out += "\xb0\xa1";  // GBK for U+554A
    return out;
}

struct WorstText {
    const char* name;
    std::string bytes;
    // Each size includes the zero: 256 + 1 = 257. A year is four characters, 4 + 1 = 5 bytes or 8
    // + 1 = 9 when they are double-byte; a month gives 3 or 5. Index 20 in double bytes is 6 * 256
    // + 3 * 16 + 14 + 1 = 1599.
    int text, year, month, joined;  // sizes of a free text, a year, a month, index 20
};
void PrintTo(const WorstText& c, std::ostream* os) { *os << c.name; }

class MaximumSizes : public ::testing::TestWithParam<WorstText> {};

TEST_P(MaximumSizes, WorstVendorTextsGiveTheDocumentedSizes) {
    const WorstText& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::permitRecord());
    // Replaces the vendor's texts after the card is placed, so the permit record still decides the
    // kind while all nine texts are the worst case.
    for (int index = 1; index <= 9; ++index) s.reader().setTextInfoRaw(index, c.bytes);
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    for (int index : {RECOGN_RES_NAME, RECOGN_RES_SEX, RECOGN_RES_NATION, RECOGN_RES_ADDRESS, RECOGN_RES_ID_NUMBER,
                      RECOGN_RES_ISSUING_AUTHORITY})
        EXPECT_EQ(s.api.GetIdCardData(index, nullptr), c.text) << "index " << index;
    for (int index : {RECOGN_RES_BIRTH_YEAR, RECOGN_RES_VALID_FROM_YEAR, RECOGN_RES_VALID_TO_YEAR})
        EXPECT_EQ(s.api.GetIdCardData(index, nullptr), c.year) << "index " << index;
    for (int index : {RECOGN_RES_BIRTH_MONTH, RECOGN_RES_BIRTH_DAY, RECOGN_RES_VALID_FROM_MONTH,
                      RECOGN_RES_VALID_FROM_DAY, RECOGN_RES_VALID_TO_MONTH, RECOGN_RES_VALID_TO_DAY})
        EXPECT_EQ(s.api.GetIdCardData(index, nullptr), c.month) << "index " << index;
    EXPECT_EQ(s.api.GetIdCardData(RECOGN_JOINED_RECORD, nullptr), c.joined);
    // The whole-card record: its size query gives what is copied, within the
    // documented most.
    const Field whole = readField(s.api, RECOGN_WHOLE_CARD);
    EXPECT_EQ(whole.result, static_cast<int>(whole.text.size()) + 1);
    EXPECT_GT(whole.result, 1);
    EXPECT_LE(whole.result, 8192);
    // Size alone is not enough: the record must still parse, which fails if a control character is
    // left unescaped or a character is cut in half.
    EXPECT_TRUE(wholeCard(s.api).is_object());
}

// Double-byte characters give the documented most of every field (a date
// part of double-byte characters, index 20 of six free texts and three such
// dates); control characters give the longest escapes in the record.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaximumSizes,
    ::testing::Values(WorstText{"DoubleByte", doubleBytes(128), 257, 9, 5, 1599},
                      WorstText{"ControlCharacters", std::string(256, '\x01'), 257, 5, 3, 6 * 256 + 3 * 8 + 14 + 1}),
    [](const ::testing::TestParamInfo<WorstText>& info) { return std::string(info.param.name); });

// A card photo of noise, which no PNG compresses, with those worst texts:
// the whole card with its photo still fits the guide's 66,560 bytes.
TEST(PhotoSize, NoisePhotoStaysWithinTheDocumentedSize) {
    Session s;
    ASSERT_TRUE(s.initialised());
    bmpfixture::Pixels noise;
    noise.width = 102;
    noise.height = 126;
    // A fixed seed gives the same noise on each run, since the standard defines the sequence of
    // mt19937. The braces below also fix the order in which the three colours are drawn.
    std::mt19937 random(7);
    for (int i = 0; i < noise.width * noise.height; ++i)
        noise.rgb.push_back(bmpfixture::Rgb{static_cast<std::uint8_t>(random() % 240),
                                            static_cast<std::uint8_t>(random() % 240),
                                            static_cast<std::uint8_t>(random() % 240)});
    // Makes the simulated decoder return the noise, so the portrait that place() adds is not the
    // picture the host gets; the pixel comparison at the end confirms it.
    s.wlt().setOutput(bmpfixture::bmp24(noise));
    s.place(testsupport::permitRecord());
    for (int index = 1; index <= 9; ++index) s.reader().setTextInfoRaw(index, std::string(256, '\x01'));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    const int size = s.api.GetIdCardData(RECOGN_WHOLE_CARD_PHOTO, nullptr);
    // 102 * 126 pixels of 3 bytes are 38,556 bytes, and base64, with four characters for three
    // bytes, makes 51,408 of them. A size under 50,000 would mean that the picture was not really
    // noise.
    EXPECT_GT(size, 50000) << "the noise was compressed: the test tests nothing";
    EXPECT_LE(size, 66560);
    bmpfixture::Pixels png;
    const Json card = Json::parse(readField(s.api, RECOGN_WHOLE_CARD_PHOTO).text);
    ASSERT_TRUE(testsupport::pngUrlPixels(card["photo"].get<std::string>(), png));
    EXPECT_TRUE(png.rgb == noise.rgb) << "no pixel of the noise is near white, so none is whitened";
    std::printf("the whole card with a noise photo: %d bytes\n", size);
}

}  // namespace
