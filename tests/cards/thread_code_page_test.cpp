// thread_code_page_test.cpp - the card texts are converted with the calling
// thread's ANSI code page, and the log masks them counting characters in
// that same code page: one "*" per character the host receives.
#include <gtest/gtest.h>

#include <string>

#include "card_helpers.h"

using namespace cardtest;

namespace {

// Characters of `bytes` in code page `codePage`.
size_t charactersIn(UINT codePage, const std::string& bytes) {
    return static_cast<size_t>(
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0));
}

TEST(ThreadCodePage, MaskCountsCharactersInTheThreadsCodePage) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    // The vendor writes 张三 as GBK: D5 C5 C8 FD. In code page 932 these are
    // four characters (no lead byte of 932 among them), in 936 two.
    const std::string name = "\xd5\xc5\xc8\xfd";
    ASSERT_EQ(charactersIn(932, name), 4u);
    ASSERT_EQ(charactersIn(936, name), 2u);

    const LCID saved = GetThreadLocale();
    ASSERT_TRUE(SetThreadLocale(MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN), SORT_DEFAULT)));
    const int read = s.api.ReadIdCard();
    const Field converted = readField(s.api, RECOGN_RES_NAME);
    SetThreadLocale(saved);
    ASSERT_EQ(read, 0);

    // What the host got is the text in 932: four characters.
    EXPECT_EQ(charactersIn(932, converted.text), 4u) << converted.text;
    const std::vector<LogLine> lines = s.log.lines();
    const std::vector<LogLine> mine = testsupport::linesContaining(lines, std::string("(") + kTagResident + ") ");
    ASSERT_FALSE(mine.empty());
    EXPECT_EQ(mine[0], tagged(kInfo, kTagResident, "****")) << "the name is logged first, one star a character";
}

}  // namespace

// The whole-card records are UTF-8 whatever the thread's code page: under
// code page 1252 the vendor's GBK texts are still read as GBK, and sex and
// nation come from the card's codes.
struct Utf8Case {
    const char* name;
    Record record;
    std::vector<std::pair<std::string, std::string>> expected;  // key, UTF-8 value
};
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class WholeCardUnderCodePage1252 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(WholeCardUnderCodePage1252, EveryTextIsRight) {
    const Utf8Case& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(c.record);
    const LCID saved = GetThreadLocale();
    ASSERT_TRUE(SetThreadLocale(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT)));
    const int read = s.api.ReadIdCard();
    const Field whole = readField(s.api, RECOGN_WHOLE_CARD);
    const Field withPhoto = readField(s.api, RECOGN_WHOLE_CARD_PHOTO);
    SetThreadLocale(saved);
    ASSERT_EQ(read, 0);
    for (const auto& e : c.expected) {
        const std::string member = "\"" + e.first + "\":\"" + e.second + "\"";
        EXPECT_NE(whole.text.find(member), std::string::npos) << member << " in " << whole.text;
        EXPECT_NE(withPhoto.text.find(member), std::string::npos) << member;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WholeCardUnderCodePage1252,
    ::testing::Values(
        Utf8Case{"Resident", testsupport::residentRecord(),
                 {{"name", "\xe5\xbc\xa0\xe4\xb8\x89"}, {"sex", "\xe7\x94\xb7"}, {"sex_code", "1"},
                  {"nation", "\xe6\xb1\x89"}, {"nation_code", "01"},
                  {"address", "\xe5\x8c\x97\xe4\xba\xac\xe5\xb8\x82\xe4\xb8\x9c\xe5\x9f\x8e\xe5\x8c\xba\xe6\xb5\x8b"
                              "\xe8\xaf\x95\xe8\xb7\xaf" "1\xe5\x8f\xb7"},
                  {"issuing_authority", "\xe5\x8c\x97\xe4\xba\xac\xe5\xb8\x82\xe5\x85\xac\xe5\xae\x89\xe5\xb1\x80"},
                  {"birth_date", "1992-03-15"}}},
        Utf8Case{"Permit", testsupport::permitRecord(),
                 {{"name", "\xe9\x99\x88\xe5\xa4\xa7\xe6\x96\x87"}, {"sex", "\xe7\x94\xb7"},
                  {"nation", "\xe6\xb1\x89"}, {"card_type", "J"},
                  {"issuing_authority", "\xe6\xb7\xb1\xe5\x9c\xb3\xe5\xb8\x82\xe5\x85\xac\xe5\xae\x89\xe5\xb1\x80"}}},
        Utf8Case{"Foreign2017", testsupport::foreignRecord(),
                 {{"sex", "\xe7\x94\xb7"}, {"sex_code", "1"}, {"chinese_name", "\xe5\x8f\xb2\xe5\xaf\x86\xe6\x96\xaf"}}},
        Utf8Case{"Foreign2023", testsupport::foreign2023Record(),
                 {{"sex", "\xe7\x94\xb7"}, {"sex_code", "1"}, {"chinese_name", "\xe5\x8f\xb2\xe5\xaf\x86\xe6\x96\xaf"}}}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });
