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
