// differential_test.cpp - the field indexes 1 to 26 byte for byte as the
// earlier build of the library gave them: the same random cards and vendor
// texts, read by this build's recogn.dll and by the baseline's (built from
// the commit before the card became one value), each in a process of its
// own, must give the same lines, in each of three thread code pages. Skipped
// where the baseline could not be built (a source tree without its git
// history). A host that changes its thread's locale between two reads is not
// covered: a foreign card's groups carried over from the card before are now
// converted in the later card's code page.
//   RECOGN_DIFF_COUNT=100000 to read more than the ctest run's 1,500 per code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../cli/child_process.h"
#include "files.h"
#include "scenario.h"

namespace {

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Runs card_dump.exe with `dll` and returns what it wrote.
std::string dump(const std::wstring& dll, const std::string& out, const std::string& count, int locale) {
    const std::wstring folder = testsupport::programDirectory();
    idcardtest::ChildProcess child;
    const std::map<std::wstring, std::wstring> environment = {
        {L"RECOGN_SCENARIO_RECOGN", dll}, {L"RECOGN_DIFF_OUT", wide(out)}, {L"RECOGN_DIFF_COUNT", wide(count)},
        {L"RECOGN_DIFF_SEED", L"20261225"}, {L"RECOGN_DIFF_LOCALE", std::to_wstring(locale)}};
    if (!child.start(folder + L"\\card_dump.exe", {L"--gtest_filter=CardDump.*"}, folder, environment)) return "";
    const int code = child.wait(600000);
    EXPECT_EQ(code, 0) << child.output() << child.errors();
    return testsupport::readFile(out);
}

}  // namespace

class Differential : public ::testing::TestWithParam<int> {};

TEST_P(Differential, IndexesOneToTwentySixAreThoseOfTheEarlierBuild) {
    const std::wstring baseline = wide(RECOGN_BASELINE_DLL);
    if (!testsupport::fileExistsW(baseline)) GTEST_SKIP() << "no baseline build at " << RECOGN_BASELINE_DLL;
    const char* n = std::getenv("RECOGN_DIFF_COUNT");
    const std::string count = n && *n ? n : "1500";
    const std::wstring current = testsupport::programDirectory() + L"\\recogn.dll";
    const std::string suffix = std::to_string(GetParam()) + ".txt";
    const std::string now = dump(current, "diff_current" + suffix, count, GetParam());
    const std::string before = dump(baseline, "diff_baseline" + suffix, count, GetParam());
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(now.empty());
    if (now == before) return;
    // The first line that differs, both ways.
    size_t line = 0, at = 0;
    while (at < now.size() && at < before.size()) {
        const size_t endNow = now.find('\n', at), endBefore = before.find('\n', at);
        const std::string a = now.substr(at, endNow - at), b = before.substr(at, endBefore - at);
        if (a != b) FAIL() << "read " << line << " differs:\n now:    " << a << "\n before: " << b;
        at = endNow + 1;
        ++line;
    }
    FAIL() << "the dumps differ in length";
}

// Chinese (936), English (1252), Japanese (932).
INSTANTIATE_TEST_SUITE_P(CodePages, Differential, ::testing::Values(0, 1, 2));
