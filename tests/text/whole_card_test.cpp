// whole_card_test.cpp - the whole-card record's pure parts: UTF-8 from the
// card's UTF-16, dates, and the JSON object (checked by parsing it).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "whole_card.h"

using namespace cardtext;

// Compares converted text and joined dates with exact literals, and parses the JSON back so that
// escaping is judged by the values it yields.
TEST(Utf8, BmpPairsAndLoneSurrogates) {
    EXPECT_EQ(utf8FromWide(L"A\x00e9\x4dae"), "A\xc3\xa9\xe4\xb6\xae");
    // The pair combines as 0x10000 + (0x40 << 10) + 0 = 0x20000, which takes four UTF-8 bytes.
    EXPECT_EQ(utf8FromWide(L"\xd840\xdc00"), "\xf0\xa0\x80\x80");           // U+20000
    // The literal is split because A is a hex digit and would otherwise extend the escape.
    EXPECT_EQ(utf8FromWide(L"\xd840" L"A"), "\xef\xbf\xbd" "A");             // lone high surrogate
    EXPECT_EQ(utf8FromWide(L"\xdc00"), "\xef\xbf\xbd");                      // lone low surrogate
    EXPECT_EQ(utf8FromWide(L""), "");
}

TEST(IsoDate, CompleteDatesOnly) {
    // A date is complete with 4, 2 and 2 digits; anything else is the text
    // the parts were cut from.
    const struct {
        const char *year, *month, *day, *iso;
    } cases[] = {
        {"2036", "05", "20", "2036-05-20"},
        {"2036", "05", "2", "2036052"},          // a seven-character date: the day one digit
        {"2036", "5", "20", "2036520"},
        {"203", "60", "52", "2036052"},
        {"20a6", "05", "20", "20a60520"},
        {"2036", "0x", "20", "20360x20"},
        {"2036", "05", "2 ", "2036052 "},
        {"2036", "05", "200", "203605200"},      // no part longer than its digits
        {"\xe9\x95\xbf\xe6\x9c\x9f", "", "", "\xe9\x95\xbf\xe6\x9c\x9f"},  // 长期
        {"", "", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(isoDate(c.year, c.month, c.day), c.iso) << c.year << "|" << c.month << "|" << c.day;
}

TEST(WholeCardJson, KindFirstEntriesInOrderEverythingEscaped) {
    const std::string json =
        wholeCardJson("permit", {{"name", "\xe9\x99\x88\"\\"}, {"address", ""}, {"issue_count", "01"}});
    // Plain nlohmann::json sorts its keys, which would hide the order checked below.
    const nlohmann::ordered_json card = nlohmann::ordered_json::parse(json);
    ASSERT_EQ(card.size(), 4u);
    auto it = card.begin();
    EXPECT_EQ(it.key(), "kind");
    EXPECT_EQ(it.value(), "permit");
    EXPECT_EQ((++it).key(), "name");
    EXPECT_EQ(it.value(), "\xe9\x99\x88\"\\");
    EXPECT_EQ((++it).key(), "address");
    EXPECT_EQ((++it).key(), "issue_count");
    EXPECT_EQ(json.find('\n'), std::string::npos);
}

TEST(WholeCardJson, InvalidUtf8IsReplacedNotThrown) {
    const std::string json = wholeCardJson("resident", {{"name", "\xff\xfe"}});
    const nlohmann::json card = nlohmann::json::parse(json);
    // Each bad byte gets its own U+FFFD, so two bytes give two.
    EXPECT_EQ(card["name"], "\xef\xbf\xbd\xef\xbf\xbd");
}
