// tray_unit_test.cpp - the desk program's pure parts and the settings file:
// the reader's state through a service's messages, which idcard.exe is run
// and how its arguments are quoted, the waits between restarts, the
// service's listening line and port file, and settings.ini read and changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "desk_state.h"
#include "restart_backoff.h"
#include "serve/settings_file.h"
#include "service_choice.h"
#include "service_output.h"

namespace idcard {
namespace tray {
namespace {

// ---- the reader's state -----------------------------------------------

struct WatchCase {
    // Printed when the case fails, as all the cases run inside one test.
    const char* what;
    std::vector<std::string> steps;  // "down", "status F P", "ended", or a message's JSON
    DeskState expected;
};

// Turns one step of the table into one call on the watch. The fixed words are tried first, and
// what matches none of them goes to message() as it stands, which is how broken JSON such as "{no"
// gets there. A misspelt step word would therefore be taken for a message too.
void apply(ReaderWatch& watch, const std::string& step) {
    if (step == "down") return watch.serviceDown();
    if (step == "ended") return watch.subscriptionEnded();
    // "status " is seven characters long, so F is at index 7 and P at index 9: "status 1 0" calls
    // statusSeen(true, false). Each flag must be a single digit.
    if (step.rfind("status ", 0) == 0) return watch.statusSeen(step[7] == '1', step[9] == '1');
    watch.message(step);
}

// The last word counts: "subscribed" after "status 0 0" makes the reader Ready, and a later
// "status 1 0" takes that back to NoReader. A card outlasts a repeated "status 1 1", but not the
// end of the subscription, which falls back to Ready. Messages that can't be understood leave the
// state as it was.
TEST(ReaderWatch, FollowsTheServiceAndItsEvents) {
    const WatchCase cases[] = {
        {"nothing seen yet", {}, DeskState::Stopped},
        {"no reader found at start", {"status 0 0"}, DeskState::NoReader},
        {"a reader that does not answer now", {"status 1 0"}, DeskState::NoReader},
        {"a reader, subscribed", {"status 1 1", R"({"type":"subscribed"})"}, DeskState::Ready},
        {"a card placed", {"status 1 1", R"({"type":"subscribed"})", R"({"type":"card","card":{"kind":"resident"},"photo":null})"}, DeskState::Card},
        {"the card taken away", {"status 1 1", R"({"type":"card"})", R"({"type":"removed"})"}, DeskState::Ready},
        {"the reader unplugged with a card on it", {"status 1 1", R"({"type":"card"})", R"({"type":"reader_lost","reader":{}})"}, DeskState::NoReader},
        {"the reader plugged in again", {"status 1 0", R"({"type":"reader_found","reader":{}})"}, DeskState::Ready},
        {"the watch refused: no reader", {"status 0 0", R"({"error":{"code":"no_reader","message":"x"}})"}, DeskState::NoReader},
        {"the service stopping", {"status 1 1", R"({"error":{"code":"stopping","message":"x"}})"}, DeskState::Stopped},
        {"a card, then the subscription ends", {"status 1 1", R"({"type":"card"})", "ended"}, DeskState::Ready},
        {"a card, then a new status keeps it", {"status 1 1", R"({"type":"card"})", "status 1 1"}, DeskState::Card},
        {"a card, then the service goes", {"status 1 1", R"({"type":"card"})", "down"}, DeskState::Stopped},
        {"not JSON, an unknown type, no type", {"status 1 1", "{no", R"({"type":"later"})", R"({"x":1})", "[]"}, DeskState::Ready},
        {"subscribed without a status first", {R"({"type":"subscribed"})"}, DeskState::Ready},
        {"no reader at first, found for the subscription", {"status 0 0", R"({"type":"subscribed"})"}, DeskState::Ready},
        {"found for the subscription, then not present", {"status 0 0", R"({"type":"subscribed"})", "status 1 0"}, DeskState::NoReader},
    };
    for (const WatchCase& c : cases) {
        // A new watch for each case, so that no card or status is carried over from the one
        // before.
        ReaderWatch watch;
        for (const std::string& step : c.steps) apply(watch, step);
        // Compared as ints, so a failure prints the states as plain numbers.
        EXPECT_EQ(static_cast<int>(watch.state()), static_cast<int>(c.expected)) << c.what;
    }
}

TEST(ReaderWatch, EachStateHasItsOwnWords) {
    const DeskState states[] = {DeskState::Stopped, DeskState::NoReader, DeskState::Ready, DeskState::Card};
    for (DeskState a : states)
        for (DeskState b : states)
            if (a != b) {
                // If two states shared their words, the tooltip could not tell the user which one
                // holds.
                EXPECT_NE(stateWords(a), stateWords(b));
            }
    // With no detail the tooltip is a single line, without a trailing line break. A detail goes on
    // a second line of its own.
    EXPECT_EQ(tooltipText(DeskState::Ready, ""), "recogn: " + stateWords(DeskState::Ready));
    EXPECT_EQ(tooltipText(DeskState::Stopped, "starting"), "recogn: " + stateWords(DeskState::Stopped) + "\nstarting");
}

// ---- which idcard.exe ---------------------------------------------------

struct ChoiceCase {
    const char* what;
    // Empty means that nothing is set and the folders are searched.
    std::wstring configured;
    std::vector<std::wstring> files;  // below C:\p
    bool system64;
    // Empty when no service can be chosen.
    std::wstring expected;
};

// A configured path is taken without asking whether it exists. After that, the file beside the
// tray comes before the subfolders, and x86 before x64, unless x64 holds trendcote.dll and x86
// does not. On a 32-bit system x64 is passed over even when it is the only one there.
TEST(ServiceChoice, TakesTheSettingElseTheFoldersInOrder) {
    const ChoiceCase cases[] = {
        {"the setting, even when missing", L"D:\\svc\\idcard.exe", {L"idcard.exe"}, true, L"D:\\svc\\idcard.exe"},
        {"beside the tray", L"", {L"idcard.exe", L"x86\\idcard.exe"}, true, L"C:\\p\\idcard.exe"},
        {"x86 below it", L"", {L"x86\\idcard.exe", L"x64\\idcard.exe"}, true, L"C:\\p\\x86\\idcard.exe"},
        {"the one with the maker's library", L"", {L"x86\\idcard.exe", L"x64\\idcard.exe", L"x64\\trendcote.dll"}, true,
         L"C:\\p\\x64\\idcard.exe"},
        {"x64 only", L"", {L"x64\\idcard.exe"}, true, L"C:\\p\\x64\\idcard.exe"},
        {"x64 skipped on a 32-bit system", L"", {L"x64\\idcard.exe", L"x64\\trendcote.dll"}, false, L""},
        {"x64's library ignored on a 32-bit system", L"", {L"x86\\idcard.exe", L"x64\\idcard.exe", L"x64\\trendcote.dll"},
         false, L"C:\\p\\x86\\idcard.exe"},
        {"none", L"", {L"x86\\trendcote.dll"}, true, L""},
    };
    for (const ChoiceCase& c : cases) {
        ServiceChoiceFacts facts;
        facts.configured = c.configured;
        facts.trayFolder = L"C:\\p";
        facts.system64 = c.system64;
        // Answers from the case's list, so the test needs no real files. It holds c by reference,
        // which is fine because facts does not outlive this pass of the loop.
        facts.exists = [&c](const std::wstring& path) {
            for (const std::wstring& file : c.files)
                if (path == L"C:\\p\\" + file) return true;
            return false;
        };
        EXPECT_EQ(chooseService(facts), c.expected) << c.what;
    }
}

TEST(ServiceChoice, QuotesArgumentsAsProgramsSplitThem) {
    // Each argument is a different trap for quoting: an empty one, spaces, a tab, a backslash at
    // the end, quotes, backslashes just before a quote, and characters outside ASCII.
    const std::vector<std::wstring> arguments = {
        L"--port", L"0", L"", L"two words", L"C:\\Program Files\\x\\", L"say \"hi\"", L"back\\\\\"slash", L"tab\there",
        L"C:\\plain\\path", L"\u8bfb\u5361 \u5668",
    };
    const std::wstring line = serviceCommandLine(L"C:\\Program Files\\recogn\\idcard.exe", arguments);
    // The program's path has a space and must be quoted, and the word serve comes before the
    // caller's arguments.
    EXPECT_EQ(line.rfind(L"\"C:\\Program Files\\recogn\\idcard.exe\" serve ", 0), 0u);
    EXPECT_EQ(quoteArgument(L"C:\\plain\\path"), L"C:\\plain\\path");
    EXPECT_EQ(quoteArgument(L""), L"\"\"");
    // The last backslash is doubled, because a single one before the closing quote would escape it
    // and run the argument into the next.
    EXPECT_EQ(quoteArgument(L"C:\\Program Files\\x\\"), L"\"C:\\Program Files\\x\\\\\"");
#ifdef _WIN32
    // The system's own splitting gives back every argument as it was.
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(split, nullptr);
    // Two more than the arguments, for the program and serve. The loop below indexes split by this
    // count, so a mismatch has to end the test here.
    ASSERT_EQ(count, static_cast<int>(arguments.size()) + 2);
    EXPECT_STREQ(split[1], L"serve");
    for (std::size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(std::wstring(split[i + 2]), arguments[i]) << i;
    // CommandLineToArgvW returns the array and its strings as one block, freed with a single
    // LocalFree.
    LocalFree(split);
#endif
}

// ---- restarts -------------------------------------------------------------

TEST(RestartBackoff, DoublesWhileTheServiceKeepsEndingAndStartsAfreshAfterAHealthyRun) {
    using ms = RestartBackoff::Duration;
    RestartBackoff backoff;
    std::vector<long long> waits;
    // next() is told how long the service ran and returns the wait before the next start. Runs of
    // 200 ms double the wait from 1000 up to 32000; the next doubling would be 64000 and is held
    // at 60000.
    for (int i = 0; i < 9; ++i) waits.push_back(backoff.next(ms(200)).count());
    EXPECT_EQ(waits, (std::vector<long long>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    EXPECT_EQ(backoff.next(ms(60000)).count(), 1000);  // it ran a minute
    // The healthy run put the wait back to its first step, so this short one doubles from 1000 and
    // not from 60000.
    EXPECT_EQ(backoff.next(ms(10)).count(), 2000);
    backoff.reset();  // the user asked for a restart
    EXPECT_EQ(backoff.next(ms(10)).count(), 1000);
}

// ---- the service's output -------------------------------------------------

TEST(ServiceOutput, PortOfTheListeningLineAndThePortFile) {
    const struct {
        const char* line;
        unsigned port;
    } lines[] = {
        {"idcard serve: listening on http://127.0.0.1:17600/", 17600},
        {"idcard serve: listening on http://[::1]:17601/", 17601},
        {"idcard serve: listening on http://127.0.0.1:65535/", 65535},
        {"idcard serve: listening on http://127.0.0.1:65536/", 0},
        {"idcard serve: listening on http://127.0.0.1:0/", 0},
        {"idcard serve: listening on http://127.0.0.1:17600", 0},
        {"idcard serve: listening on http://10.0.0.1:17600/", 0},
        {"serve: GET /v1/status 200 origin=http://127.0.0.1:9/ 0 ms", 0},
        {"idcard serve: listening on http://127.0.0.1:1760000/", 0},
    };
    // 0 means that the line gives no port. The address has to be a loopback one, the port between
    // 1 and 65535, and the closing slash must be there. A request's log line is not taken, even
    // with a loopback address and port in it.
    for (const auto& c : lines) EXPECT_EQ(listeningPort(c.line), c.port) << c.line;
    const struct {
        const char* text;
        unsigned port;
    } files[] = {{"17600\n", 17600}, {"17601\r\n", 17601}, {"17602", 17602}, {"", 0},
                 {"x\n", 0},        {"17600 \n", 0},      {"99999\n", 0},   {"17600\n17601\n", 0}};
    // The file may hold one number, ended by LF, CRLF or nothing. A trailing space, a second line
    // or a number above 65535 makes the whole text count as 0.
    for (const auto& c : files) EXPECT_EQ(portFileValue(c.text), c.port) << c.text;
}

}  // namespace
}  // namespace tray

// ---- settings.ini: the tray's key beside the service's ----------------------

namespace serve {
namespace {

TEST(SettingsFile, TheTraysKeySurvivesTheServicesChanges) {
    // The desk section is not the service's own, and its path holds backslashes and UTF-8 bytes,
    // which must come through unchanged.
    const std::string installed = "[serve]\r\nport=17600\r\n[desk]\r\nservice=C:\\Users\\\xE5\xBC\xA0\\recogn\\x86\\idcard.exe\r\n";
    std::vector<std::string> problems;
    ServeSettings settings = readServeSettings(installed, &problems);
    settings.allowOrigins.push_back("https://his.example.org");
    settings.port = 17605;
    // The new settings are written into the old text rather than into an empty one, which is what
    // keeps the sections the service does not know.
    const std::string changed = withServeSettings(installed, settings);
    std::string service;
    ASSERT_TRUE(settingValue(changed, "desk", "service", &service)) << changed;
    EXPECT_EQ(service, "C:\\Users\\\xE5\xBC\xA0\\recogn\\x86\\idcard.exe");
    // A key is looked up only in the section named, so desk's service must not turn up under
    // serve.
    EXPECT_FALSE(settingValue(changed, "serve", "service", &service));
}

}  // namespace
}  // namespace serve
}  // namespace idcard
