// card_value_test.cpp - the card value where it is made: the resident and
// foreign decoders (a card text and the vendor's texts in, one Card out), the
// card left when it is taken away, the whole-card records of indexes 27 and
// 28 (dates, code names, what each kind adds, the photo member) and the
// photo's identity check. Each table row is one card.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "bmp_bytes.h"
#include "card.h"
#include "card_decode.h"
#include "card_record.h"

using namespace cardtext;

namespace {

// Blank-fills a short value and cuts a long one, so the result has exactly `width` characters. The
// decoders read a card text by position, and a part of any other length would shift the parts
// after it.
std::wstring padded(std::wstring s, std::size_t width) {
    s.resize(width, L' ');
    return s;
}

// The vendor's ANSI bytes as the caller's conversion gives them: one
// character per byte, so that a test sees exactly which bytes were used.
std::wstring latin1(const std::string& bytes) {
    std::wstring wide;
    // The step through unsigned char matters for bytes above 0x7F: where char is signed, 0xB3
    // would otherwise be sign-extended and arrive as 0xFFB3 instead of 0x00B3.
    for (char c : bytes) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

// A resident layout card text, every part at its position.
struct ResidentLayout {
    // The defaults make a plain resident card: a blank type and no extras. A test changes single
    // parts and leaves the rest, and residentText() pads each part, so the values here need not
    // have their full width.
    std::wstring name = L"\x5f20\x4e09", sex = L"1", nation = L"01", birth = L"19900307";
    std::wstring address = L"\x5317\x4eac\x5e02", number = L"110101199003071234", authority = L"\x516c\x5b89\x5c40";
    std::wstring validFrom = L"20200101", validTo = L"20400101", extras, type = L" ";
};
// The widths add up to 128 characters. The parts start at: name 0, sex 15, nation 16, birth 18,
// address 26, number 61, authority 79, valid from 94, valid to 102, extras 110, type 124, then
// three blanks.
std::wstring residentText(const ResidentLayout& l) {
    return padded(l.name, 15) + padded(l.sex, 1) + padded(l.nation, 2) + padded(l.birth, 8) + padded(l.address, 35) +
           padded(l.number, 18) + padded(l.authority, 15) + padded(l.validFrom, 8) + padded(l.validTo, 8) +
           padded(l.extras, 14) + padded(l.type, 1) + L"   ";
}

// The vendor's nine texts: name, sex, nation, birth, address, number,
// authority, valid from, valid to.
struct VendorTexts {
    // Latin text here against Chinese text in ResidentLayout for the same card, so an expected
    // value shows which of the two sources it came from. The order is fixed: tests reach the birth
    // date as t[3] and the number as t[5].
    std::string t[kVendorTextCount] = {"ZHANG SAN",          "M",   "HAN",      "19900307", "BEIJING",
                                       "110101199003071234", "PSB", "20200101", "20400101"};
};
// Runs the decoder on a card text and the vendor's texts. With the default `v`, only the card text
// varies between cases.
Card resident(const std::wstring& text, const VendorTexts& v = VendorTexts()) {
    return residentCard(text, v.t, &latin1);
}

// A 2017 foreigner's card text.
std::wstring foreignText(const std::wstring& enName = L"SMITH, JOHN", wchar_t sex = L'1',
                         const std::wstring& number = L"USA110079010101") {
    // Also 128 characters: English name 0, sex 60, number 61, nationality 76, Chinese name 79,
    // valid from 94, valid to 102, birth 110, version 118, authority code 120, type 124, then
    // three blanks. The short-text tests cut at these offsets.
    return padded(enName, 60) + sex + padded(number, 15) + L"USA" + padded(L"\x53f2\x5bc6\x65af", 15) + L"20200101" +
           L"20300101" + L"19790101" + L"01" + L"1100" + L"I" + L"   ";
}

// A 2023 foreigner's card text.
std::wstring foreign2023Text() {
    // Starts as 128 blanks, and each replace() puts in as many characters as it takes out, so the
    // later offsets stay right. A value of another length would move what follows it.
    std::wstring t(128, L' ');
    t.replace(0, 3, L"\x674e\x739b\x4e3d");  // Chinese name
    t.replace(15, 1, L"2");                  // sex
    t.replace(16, 2, L"03");                 // renewal count
    t.replace(18, 8, L"19790101");           // birth
    t.replace(26, 9, L"LEE, MARY");          // English name
    t.replace(61, 18, L"931036197901010014");
    t.replace(94, 16, L"2024010120340101");
    t.replace(121, 3, L"CAN");
    // Two parts in one write: the type letter Y at 124 and the link to the previous card, CA1, at
    // 125 to 127.
    t.replace(124, 4, L"YCA1");
    return t;
}

std::vector<std::wstring> fields(std::initializer_list<const wchar_t*> list) {
    return std::vector<std::wstring>(list.begin(), list.end());
}

// The ordered variant keeps members in the order of the text; plain nlohmann::json sorts them by
// key, and the key order checks would mean nothing. An empty record is not JSON, so parse() throws
// and the test fails.
nlohmann::ordered_json parsed(const std::string& text) { return nlohmann::ordered_json::parse(text); }

std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// 3 x 2 pixels, mostly near-white on top, mostly dark below.
bmpfixture::Pixels photoPixels() {
    bmpfixture::Pixels p;
    p.width = 3;
    p.height = 2;
    // The values sit on both sides of the whitening limit: 241 is whitened, 240 is not. The last
    // pixel of the top row has red 240 beside two 255s, which shows that channels are judged one
    // by one, not as a whole pixel.
    p.rgb = {{250, 245, 241}, {241, 241, 241}, {240, 255, 255}, {10, 20, 30}, {200, 100, 50}, {255, 255, 241}};
    return p;
}
// Takes the bytes as they are, so a test can also build a photo from bytes that are no bitmap.
std::shared_ptr<const CardPhoto> photoOf(const std::string& bmp) {
    return std::make_shared<const CardPhoto>(std::vector<unsigned char>(bmp.begin(), bmp.end()));
}

}  // namespace

// ---- The resident decoder ----

TEST(ResidentCard, FieldsFromTheVendorTextsTheRestFromTheCardText) {
    ResidentLayout layout;
    layout.name = L"\x9648 \x4dae";  // a name the ANSI code page lacks, with an inner blank
    const Card c = resident(residentText(layout));
    EXPECT_EQ(c.kind, CardKind::Resident);
    // Fifteen fields from nine texts: six are taken whole and the three dates give year, month and
    // day each, 6 + 3 * 3 = 15.
    EXPECT_EQ(c.fields, fields({L"ZHANG SAN", L"M", L"HAN", L"1990", L"03", L"07", L"BEIJING", L"110101199003071234",
                                L"PSB", L"2020", L"01", L"01", L"2040", L"01", L"01"}));
    EXPECT_EQ(c.vendorTexts[5], "110101199003071234");
    // The record's name comes from the card text, not from the vendor's "ZHANG SAN": the padding
    // after it is gone, the blank inside it stays.
    EXPECT_EQ(c.recordTexts.name, L"\x9648 \x4dae");
    EXPECT_EQ(c.recordTexts.address, L"\x5317\x4eac\x5e02");
    EXPECT_EQ(c.recordTexts.authority, L"\x516c\x5b89\x5c40");
    EXPECT_EQ(c.sexCode, L"1");
    EXPECT_EQ(c.nationCode, L"01");
    EXPECT_FALSE(c.photo);
}

// A date is cut at fixed places, four characters, then two, then two, with no check for digits.
// "1990037" gives 1990, 03 and 7; in "199003071" the ninth character is dropped; a text that ends
// early leaves the later parts empty.
TEST(ResidentCard, DatesAreCutFromTheVendorsTextsWhateverTheirLength) {
    const struct {
        std::string birth;
        std::vector<std::wstring> parts;  // fields 4, 5, 6
    } cases[] = {
        {"19900307", {L"1990", L"03", L"07"}},
        {"1990037", {L"1990", L"03", L"7"}},
        {"199003071", {L"1990", L"03", L"07"}},
        {"1990", {L"1990", L"", L""}},
        {"", {L"", L"", L""}},
        {"\xb3\xa4\xc6\xda", {L"\xb3\xa4\xc6\xda", L"", L""}},  // 长期 in GBK, one character per byte here
    };
    for (const auto& c : cases) {
        VendorTexts v;
        v.t[3] = c.birth;
        const Card card = resident(residentText(ResidentLayout()), v);
        // fields counts from 0 while field(n) counts from 1, so offsets 3 to 5 are fields 4, 5 and
        // 6.
        EXPECT_EQ(std::vector<std::wstring>(card.fields.begin() + 3, card.fields.begin() + 6), c.parts) << c.birth;
    }
}

// Only a capital J makes a permit, and only a permit has its extras read. "H6021847305" splits
// after nine characters into pass number H60218473 and issue count 05. The lower-case row carries
// the same extras and must leave both empty.
TEST(ResidentCard, KindCodesAndPermitExtrasFromTheCardText) {
    const struct {
        const char* name;
        std::wstring type, sex, nation, extras;
        CardKind kind;
        std::wstring sexCode, nationCode, passNumber, issueCount;
    } cases[] = {
        {"resident", L" ", L"2", L"56", L"", CardKind::Resident, L"2", L"56", L"", L""},
        {"permit", L"J", L"1", L"  ", L"H6021847305", CardKind::Permit, L"1", L"", L"H60218473", L"05"},
        {"lower-case j", L"j", L"9", L"97", L"H6021847305", CardKind::Resident, L"9", L"97", L"", L""},
    };
    for (const auto& c : cases) {
        ResidentLayout layout;
        layout.type = c.type;
        layout.sex = c.sex;
        layout.nation = c.nation;
        layout.extras = c.extras;
        const Card card = resident(residentText(layout));
        EXPECT_EQ(card.kind, c.kind) << c.name;
        EXPECT_EQ(card.sexCode, c.sexCode) << c.name;
        EXPECT_EQ(card.nationCode, c.nationCode) << c.name;
        EXPECT_EQ(card.permit.passNumber, c.passNumber) << c.name;
        EXPECT_EQ(card.permit.issueCount, c.issueCount) << c.name;
    }
    // A text that ends early: the vendor's fields only.
    const Card bare = resident(L"");
    EXPECT_EQ(bare.kind, CardKind::Resident);
    EXPECT_EQ(bare.field(1), L"ZHANG SAN");
    EXPECT_TRUE(bare.recordTexts.name.empty() && bare.sexCode.empty() && bare.nationCode.empty());
}

// ---- The foreign decoder ----

TEST(ForeignCard, EachKindItsFieldsSexAndExtras) {
    // The last argument is the card before this one, used to fill in short texts; null means there
    // was none.
    const std::optional<Card> card2017 = foreignCard(CardKind::Foreign, foreignText(), nullptr);
    ASSERT_TRUE(card2017);
    // Eighteen fields: two name parts split at the comma without the blank after it, sex, number,
    // nationality, Chinese name, nine date parts, then version, authority code and type. Valid
    // from and valid to come before birth, as in the card text.
    EXPECT_EQ(card2017->fields,
              fields({L"SMITH", L"JOHN", L"\x7537", L"USA110079010101", L"USA", L"\x53f2\x5bc6\x65af", L"2020", L"01",
                      L"01", L"2030", L"01", L"01", L"1979", L"01", L"01", L"01", L"1100", L"I"}));
    EXPECT_EQ(card2017->sex, ForeignSex::Male);
    EXPECT_EQ(card2017->foreignSexCode, L"1");
    EXPECT_EQ(card2017->printedName, L"SMITH, JOHN");
    EXPECT_EQ(card2017->chineseName, L"\x53f2\x5bc6\x65af");
    EXPECT_EQ(card2017->previousLink, L"");

    const std::optional<Card> card2023 = foreignCard(CardKind::Foreign2023, foreign2023Text(), nullptr);
    ASSERT_TRUE(card2023);
    EXPECT_EQ(card2023->kind, CardKind::Foreign2023);
    // The 2023 layout fills the same eighteen fields from other offsets. It gives no version or
    // authority code, so fields 16 and 17 are empty but still present, and the type stays field
    // 18.
    EXPECT_EQ(card2023->fields,
              fields({L"LEE", L"MARY", L"\x5973", L"931036197901010014", L"CAN", L"\x674e\x739b\x4e3d", L"2024", L"01",
                      L"01", L"2034", L"01", L"01", L"1979", L"01", L"01", L"", L"", L"Y"}));
    EXPECT_EQ(card2023->renewalCount, L"03");
    EXPECT_EQ(card2023->previousLink, L"CA1");

    // Any sex code but 1 and 2 is "other".
    for (wchar_t code : {L'0', L'9', L'x', L' '})
        EXPECT_EQ(foreignCard(CardKind::Foreign, foreignText(L"A,B", code), nullptr)->field(3), L"\x5176\x4ed6");
}

// A group the text does not reach is taken from the card before. A group it reaches in part is not
// mixed with the old one: 100 characters hold six of the eight digits from offset 94, so valid
// from becomes 2020, 01 and an empty day, while valid to is the old one.
TEST(ForeignCard, ShortTextsKeepTheGroupsOfTheForeignCardBefore) {
    const std::optional<Card> before = foreignCard(CardKind::Foreign, foreignText(), nullptr);
    ASSERT_TRUE(before);
    // Name, sex and number differ from the card before, so a value carried over by mistake would
    // show in those fields.
    const std::wstring other = foreignText(L"DOE,JANE", L'2', L"CAN110079010101");
    const struct {
        const char* name;
        std::size_t length;
        std::vector<std::wstring> fields;
    } cases[] = {
        {"100 characters: up to the first validity date", 100,
         fields({L"DOE", L"JANE", L"\x5973", L"CAN110079010101", L"USA", L"\x53f2\x5bc6\x65af", L"2020", L"01", L"",
                 L"2030", L"01", L"01", L"1979", L"01", L"01", L"01", L"1100", L"I"})},
        {"60 characters: the name and sex", 60,
         fields({L"DOE", L"JANE", L"\x5176\x4ed6", L"", L"USA", L"\x53f2\x5bc6\x65af", L"2020", L"01", L"01", L"2030",
                 L"01", L"01", L"1979", L"01", L"01", L"01", L"1100", L"I"})},
    };
    for (const auto& c : cases) {
        // At 60 characters the sex at offset 60 is already missing and reads as "other", and the
        // number is empty instead of kept. The old holder's number therefore never stands beside
        // the new name.
        const std::optional<Card> card = foreignCard(CardKind::Foreign, other.substr(0, c.length), &*before);
        ASSERT_TRUE(card) << c.name;
        EXPECT_EQ(card->fields, c.fields) << c.name;
        EXPECT_EQ(card->chineseName, before->chineseName) << c.name;
    }
    // Nothing is kept from a card of the resident list.
    const Card residentBefore = resident(residentText(ResidentLayout()));
    // The two lists number their fields differently, so a resident card offers nothing to carry
    // over; the nationality stays empty.
    EXPECT_EQ(foreignCard(CardKind::Foreign, other.substr(0, 60), &residentBefore)->field(5), L"");
}

// The limits follow the layouts. A 2017 text needs its whole 60-character name; a 2023 text needs
// 61 characters, all that stands before the number at offset 61. One character less gives no card
// at all.
TEST(ForeignCard, ATextShorterThanItsKindsMinimumIsNoCard) {
    EXPECT_FALSE(foreignCard(CardKind::Foreign, foreignText().substr(0, 59), nullptr));
    EXPECT_TRUE(foreignCard(CardKind::Foreign, foreignText().substr(0, 60), nullptr));
    EXPECT_FALSE(foreignCard(CardKind::Foreign2023, foreign2023Text().substr(0, 60), nullptr));
    EXPECT_TRUE(foreignCard(CardKind::Foreign2023, foreign2023Text().substr(0, 61), nullptr));
}

// ---- The card taken away ----

TEST(WithoutTexts, KeepsTheListKindSerialCodePageAndPhotoOnly) {
    const auto photo = photoOf(bmpfixture::bmp24(photoPixels()));
    ResidentLayout permit;
    permit.type = L"J";
    permit.extras = L"H6021847305";
    std::vector<Card> cards = {resident(residentText(permit)),
                               *foreignCard(CardKind::Foreign2023, foreign2023Text(), nullptr)};
    // Clearing reduces the kind to that of its list: the permit becomes Resident and the 2023 card
    // becomes Foreign.
    const CardKind listKinds[] = {CardKind::Resident, CardKind::Foreign};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        Card& card = cards[i];
        card.serial = 41;
        card.codePage = 936;
        card.photo = photo;
        const Card empty = withoutTexts(card);
        EXPECT_EQ(empty.kind, listKinds[i]);
        EXPECT_EQ(empty.serial, 41u);
        EXPECT_EQ(empty.codePage, 936u);
        EXPECT_EQ(empty.photo, photo);
        // The field list keeps its length with each entry empty, so field numbers stay valid on a
        // cleared card.
        EXPECT_EQ(empty.fields.size(), card.fields.size());
        EXPECT_FALSE(empty.holdsFields());
        EXPECT_TRUE(empty.vendorTexts[0].empty() && empty.recordTexts.name.empty() && empty.permit.passNumber.empty());
        EXPECT_TRUE(empty.printedName.empty() && empty.chineseName.empty() && empty.renewalCount.empty());
        EXPECT_EQ(wholeCardRecord(empty, &latin1), "") << "a card taken away has no record";
    }
}

// ---- Indexes 27 and 28 ----

TEST(WholeCardRecord, DatesAsIsoOnlyWhenCompleteThroughTheRecord) {
    // A date gets its dashes only when it is eight digits after the cut into fields; otherwise its
    // text is kept. "199003071" loses its ninth character in the cut and so becomes 1990-03-07. In
    // the last row latin1 turns byte 0xB3 into U+00B3, which is C2 B3 in UTF-8.
    const struct {
        std::string vendorDate;  // the resident card's birth date as the vendor gives it
        std::string birthDate;   // the record's "birth_date"
    } cases[] = {
        {"19900307", "1990-03-07"},
        {"1990037", "1990037"},       // seven characters: the day is one digit
        {"199003071", "1990-03-07"},  // nine: only the first eight are a date
        {"1990O307", "1990O307"},     // a letter among the digits
        {"19900 07", "19900 07"},
        {"", ""},
        {"\xb3\xa4\xc6\xda", "\xc2\xb3\xc2\xa4\xc3\x86\xc3\x9a"},  // a word, kept as its text
    };
    for (const auto& c : cases) {
        VendorTexts v;
        v.t[3] = c.vendorDate;
        const nlohmann::ordered_json record =
            parsed(wholeCardRecord(resident(residentText(ResidentLayout()), v), &latin1));
        EXPECT_EQ(record["birth_date"], c.birthDate) << c.vendorDate;
    }
    // A foreign card's dates come from its fields.
    std::wstring text = foreignText();
    // Offset 110 is the birth date. Its trailing blank is trimmed, which leaves the seven
    // characters 1979010 and so no ISO form. Each date is judged by itself: valid_from keeps its
    // dashes.
    text.replace(110, 8, L"1979010 ");  // the birth day's second digit blank
    const nlohmann::ordered_json foreign =
        parsed(wholeCardRecord(*foreignCard(CardKind::Foreign, text, nullptr), &latin1));
    EXPECT_EQ(foreign["birth_date"], "1979010");
    EXPECT_EQ(foreign["valid_from"], "2020-01-01");
}

// A code found in its table gives the Chinese name even though the vendor's text says "M" or
// "HAN". Unknown and blank codes fall back to the vendor's text, so the member is not left empty.
TEST(WholeCardRecord, CodesNamedByTheirTablesElseTheVendorsText) {
    const struct {
        std::wstring sex, nation;
        const char *sexName, *nationName;
    } cases[] = {
        {L"1", L"01", "\xe7\x94\xb7", "\xe6\xb1\x89"},              // 男, 汉
        {L"2", L"15", "\xe5\xa5\xb3", "\xe5\x9c\x9f\xe5\xae\xb6"},  // 女, 土家
        {L"7", L"57", "M", "HAN"},                                  // codes no table has: the vendor's texts
        {L" ", L"  ", "M", "HAN"},
    };
    for (const auto& c : cases) {
        ResidentLayout layout;
        layout.sex = c.sex;
        layout.nation = c.nation;
        const nlohmann::ordered_json record = parsed(wholeCardRecord(resident(residentText(layout)), &latin1));
        EXPECT_EQ(record["sex"], c.sexName);
        EXPECT_EQ(record["nation"], c.nationName);
    }
}

// The lists fix names and order together, since keysOf() returns the members as written. A permit
// and a 2023 card add their own members after those of their list.
TEST(WholeCardRecord, EachKindsMembersInOrderAndThePhotoLast) {
    ResidentLayout permit;
    permit.type = L"J";
    permit.extras = L"H6021847305";
    const std::vector<std::string> residentKeys = {
        "kind",       "name",    "sex",       "sex_code",          "nation",     "nation_code",
        "birth_date", "address", "id_number", "issuing_authority", "valid_from", "valid_to"};
    const std::vector<std::string> foreignKeys = {
        "kind",     "english_name", "english_name_part1", "english_name_part2", "chinese_name",           "sex",
        "sex_code", "nationality",  "birth_date",         "card_number",        "issuing_authority_code", "valid_from",
        "valid_to", "card_version", "card_type"};
    // Takes `keys` by value, so the shared base lists stay unchanged from one case to the next.
    auto plus = [](std::vector<std::string> keys, std::initializer_list<const char*> more) {
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    const struct {
        const char* kind;
        Card card;
        std::vector<std::string> keys;
    } cases[] = {
        {"resident", resident(residentText(ResidentLayout())), residentKeys},
        {"permit", resident(residentText(permit)), plus(residentKeys, {"card_type", "pass_number", "issue_count"})},
        {"foreign", *foreignCard(CardKind::Foreign, foreignText(), nullptr), foreignKeys},
        {"foreign2023", *foreignCard(CardKind::Foreign2023, foreign2023Text(), nullptr),
         plus(foreignKeys, {"renewal_count", "previous_card_link"})},
    };
    const auto photo = photoOf(bmpfixture::bmp24(photoPixels()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const nlohmann::ordered_json whole = parsed(wholeCardRecord(c.card, &latin1));
        EXPECT_EQ(whole["kind"], c.kind);
        EXPECT_EQ(keysOf(whole), c.keys);

        // 28 is 27 with "photo" last: null without a photo, the PNG with one.
        nlohmann::ordered_json without = parsed(wholeCardRecordWithPhoto(c.card, &latin1));
        EXPECT_TRUE(without["photo"].is_null());
        Card withPhoto = c.card;
        withPhoto.photo = photo;
        nlohmann::ordered_json with = parsed(wholeCardRecordWithPhoto(withPhoto, &latin1));
        EXPECT_EQ(keysOf(with), plus(c.keys, {"photo"}));
        // rfind() with position 0 can match only at the start, so this is a prefix test for a PNG
        // data URL.
        EXPECT_EQ(with["photo"].get<std::string>().rfind("data:image/png;base64,", 0), 0u);
        with.erase("photo");
        // With the photo removed, the two records must be equal, so any member added to one has to
        // be added to the other.
        EXPECT_EQ(with, whole);
    }
    // A photo the library cannot read makes no PNG: null, as without one.
    Card unreadable = cases[0].card;
    unreadable.photo = photoOf("BM not a bitmap");
    EXPECT_TRUE(parsed(wholeCardRecordWithPhoto(unreadable, &latin1))["photo"].is_null());
}

TEST(WholeCardRecord, ANameOutsideTheCodePageSurvives) {
    ResidentLayout layout;
    layout.name = L"\x9648\x4dae";  // 陈䶮: 䶮 is outside GBK
    const nlohmann::ordered_json record = parsed(wholeCardRecord(resident(residentText(layout)), &latin1));
    // Both characters arrive as three-byte UTF-8. The vendor's texts go through the ANSI code
    // page, where the second one would be lost, which is why the record reads the name from the
    // card text.
    EXPECT_EQ(record["name"], "\xe9\x99\x88\xe4\xb6\xae");
    EXPECT_EQ(record["id_number"], "110101199003071234");
}

// ---- The photo's identity check ----

TEST(WhitenIfSame, OnlyTheBitmapsOwnPixelsInEitherRowOrderAreWhitened) {
    const bmpfixture::Pixels pixels = photoPixels();
    const auto photo = photoOf(bmpfixture::bmp24(pixels));
    // The image as a loader gives it: rows of `stride` bytes, BGR.
    auto image = [&](bool bottomUp, int stride) {
        // 0xEE marks bytes that belong to no pixel, so a write into the row padding can be seen.
        std::vector<unsigned char> bytes(static_cast<std::size_t>(stride) * 2, 0xEE);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // In a bottom-up image the first row in memory is the last row of the picture: y =
                // 0 reads picture row 1.
                const bmpfixture::Rgb c = pixels.at(x, bottomUp ? 1 - y : y);
                unsigned char* at = bytes.data() + static_cast<std::size_t>(y * stride + x * 3);
                at[0] = c.b;
                at[1] = c.g;
                at[2] = c.r;
            }
        return bytes;
    };
    // Expected bytes in BGR order. The top row's last pixel is red 240, green 255, blue 255, so
    // its red byte, last in memory, stays 240. Below, 241 becomes 255 and the darker bytes are
    // unchanged.
    const std::vector<unsigned char> whiteTop = {255, 255, 255, 255, 255, 255, 255, 255, 240};
    const std::vector<unsigned char> darkBottom = {30, 20, 10, 50, 100, 200, 255, 255, 255};
    for (bool bottomUp : {false, true}) {
        // Nine bytes is three pixels of three bytes with no padding; twelve is the same row
        // rounded up to a multiple of four, as bitmaps store it.
        for (int stride : {9, 12}) {
            SCOPED_TRACE(std::string(bottomUp ? "bottom-up" : "top-down") + ", stride " + std::to_string(stride));
            std::vector<unsigned char> loaded = image(bottomUp, stride);
            ASSERT_TRUE(photo->whitenIfSame(loaded.data(), 3, 2, stride, 3));
            // The picture's top row is the second row in memory when the image is bottom-up, hence
            // the offset of one stride.
            const unsigned char* top = loaded.data() + (bottomUp ? stride : 0);
            const unsigned char* bottom = loaded.data() + (bottomUp ? 0 : stride);
            EXPECT_EQ(std::vector<unsigned char>(top, top + 9), whiteTop);
            EXPECT_EQ(std::vector<unsigned char>(bottom, bottom + 9), darkBottom);
            if (stride == 12) {
                EXPECT_EQ(loaded[9], 0xEE) << "the row padding is left alone";
            }
        }
    }

    // Anything else is not this photo: refused and left as loaded.
    struct Other {
        const char* name;
        int width, rows, stride, bytesPerPixel;
        int changedByte;  // -1: none
    };
    // Each row departs from the matching call in one respect. Byte 4 is the green of the second
    // pixel, 241, and flipping its lowest bit makes it 240. A stride of 8 cannot hold the 9 bytes
    // of a row.
    const Other others[] = {
        {"one byte changed", 3, 2, 12, 3, 4},
        {"other width", 2, 2, 12, 3, -1},
        {"other rows", 3, 1, 12, 3, -1},
        {"other pixel size", 3, 2, 12, 1, -1},
        {"rows shorter than the pixels", 3, 2, 8, 3, -1},
        {"negative stride", 3, 2, -12, 3, -1},
    };
    for (const Other& o : others) {
        std::vector<unsigned char> loaded = image(false, 12);
        if (o.changedByte >= 0) loaded[static_cast<std::size_t>(o.changedByte)] ^= 1;
        const std::vector<unsigned char> before = loaded;
        EXPECT_FALSE(photo->whitenIfSame(loaded.data(), o.width, o.rows, o.stride, o.bytesPerPixel)) << o.name;
        // A refusal must leave the buffer untouched, so the comparison has to finish before the
        // first write. Bytes 0 to 3 match and are all above 240; whitening while comparing would
        // have changed them before byte 4 differs.
        EXPECT_EQ(loaded, before) << o.name;
    }
    std::vector<unsigned char> loaded = image(false, 12);
    EXPECT_FALSE(photo->whitenIfSame(nullptr, 3, 2, 12, 3));
    EXPECT_FALSE(photoOf("BM not a bitmap")->whitenIfSame(loaded.data(), 3, 2, 12, 3));
}

// Five one-byte pixels in a row of eight, so the three 7s are padding and must survive. In the
// second buffer a 0 became 1: both are far too dark to be whitened, yet the difference is enough
// to refuse the image.
TEST(WhitenIfSame, OneBytePixelsAreComparedAndWhitenedByteByByte) {
    const auto photo = photoOf(bmpfixture::bmp8Grey(5, 1, {241, 240, 255, 0, 250}));
    std::vector<unsigned char> loaded = {241, 240, 255, 0, 250, 7, 7, 7};
    ASSERT_TRUE(photo->whitenIfSame(loaded.data(), 5, 1, 8, 1));
    EXPECT_EQ(loaded, (std::vector<unsigned char>{255, 240, 255, 0, 255, 7, 7, 7}));
    std::vector<unsigned char> other = {241, 240, 255, 1, 250, 7, 7, 7};
    EXPECT_FALSE(photo->whitenIfSame(other.data(), 5, 1, 8, 1));
}
