// reader_found_again_test.cpp - a reader unplugged or moved while the host
// runs: lost after 2 s of failed opens (one level-2 line), searched for with
// the start-up detection order at most every 2 s, found again on its new
// connection (one level-4 line) and the card on it reported; index 29 in each
// state. Both for the polling worker and for one-shot reads. And the other
// side: a reader that stays (no card, a single failed open) is never searched
// for, and a stop stays prompt while the reader is lost.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "card_helpers.h"

using namespace cardtest;
using Clock = std::chrono::steady_clock;

namespace {

const char kTag[] = "QXIdCardImpl::findReader";
const int kUserData = 17;

int msSince(Clock::time_point t) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

std::string readerState(const testsupport::RecognApi& api) { return readField(api, RECOGN_READER_STATE).text; }

std::string stateJson(const char* connection, const char* port, bool present) {
    return std::string("{\"connection\":\"") + connection + "\",\"port\":" +
           (port ? std::string("\"") + port + "\"" : std::string("null")) + ",\"present\":" +
           (present ? "true" : "false") + "}";
}

// Index 29 for the connection a session starts on (a COM session: COM3).
std::string sessionState(Connection c, bool present) {
    return stateJson(c == Connection::Com ? "com" : c == Connection::Hid ? "hid" : "usb",
                     c == Connection::Com ? "COM3" : nullptr, present);
}

// Calls that only a search makes on a reader detected on `c`.
bool isSearchCall(Connection c, const std::string& call) {
    if (call.rfind("COM_SearchCOM", 0) == 0) return true;
    const bool com = call.rfind("COM_", 0) == 0, usb = call.rfind("USB_", 0) == 0, hid = call.rfind("HID_", 0) == 0;
    switch (c) {
    case Connection::Usb: return com || hid;
    case Connection::Hid: return com || usb;
    default: return usb || hid;
    }
}

int searchCalls(Session& s, Connection c) {
    int n = 0;
    for (const std::string& call : s.reader().callLog()) n += isSearchCall(c, call) ? 1 : 0;
    return n;
}

// ---- The moves ----

enum class Move { To, Unplug5s, GoneForGood };

struct MoveCase {
    const char* name;
    Connection from;
    Move move;
    const char* to;       // SimMoveReader's argument for Move::To
    const char* lostOn;   // the place in the lost line
    const char* foundOn;  // the place in the found line; null: gone for good
    std::string foundState;
    const char* strayPort;  // named by the search once the reader is gone, without answering
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

const MoveCase kMoves[] = {
    {"UsbToHid", Connection::Usb, Move::To, "hid", "usb port", "hid port", stateJson("hid", nullptr, true), nullptr},
    {"HidToUsb", Connection::Hid, Move::To, "usb", "hid port", "usb port", stateJson("usb", nullptr, true), nullptr},
    {"Com3ToCom5", Connection::Com, Move::To, "COM5", "com port COM3", "com port COM5",
     stateJson("com", "COM5", true), nullptr},
    {"UnpluggedFiveSeconds", Connection::Usb, Move::Unplug5s, nullptr, "usb port", "usb port",
     stateJson("usb", nullptr, true), nullptr},
    {"GoneForGood", Connection::Com, Move::GoneForGood, nullptr, "com port COM3", nullptr, "", "COM7"},
};

enum class Mode { Polling, OneShot };

class ReaderMoved : public ::testing::TestWithParam<std::tuple<MoveCase, Mode>> {};

TEST_P(ReaderMoved, LostThenFoundAgainAndTheCardReported) {
    const MoveCase& c = std::get<0>(GetParam());
    const bool polling = std::get<1>(GetParam()) == Mode::Polling;
    Session s(c.from);
    ASSERT_TRUE(s.initialised());
    EXPECT_EQ(readerState(s.api), sessionState(c.from, true)) << "after initialisation";
    s.place(testsupport::residentRecord());
    Notifications& notes = Notifications::instance();
    if (polling) {
        ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, kUserData), 0);
        ASSERT_TRUE(notes.waitForCount(1));
    } else {
        ASSERT_EQ(s.api.ReadIdCard(), 0);
    }

    // The one-shot host reads once a second; the worker polls on its own.
    int oneShotReads = 0, oneShotCards = 0;
    auto pass = [&] {
        if (polling) return;
        Sleep(1000);
        ++oneShotReads;
        if (s.api.ReadIdCard() == 0) ++oneShotCards;
    };
    const LogLine lost = tagged(2, kTag, std::string("reader lost on ") + c.lostOn + ", searching again");
    auto passUntil = [&](const std::function<bool()>& done, int deadlineMs) {
        const auto start = Clock::now();
        while (!done() && msSince(start) < deadlineMs) polling ? Sleep(20) : pass();
        return done();
    };

    const auto moved = Clock::now();
    if (c.move == Move::To) s.reader().moveTo(c.to);
    else s.reader().unplug();
    if (c.strayPort) s.reader().setSearchResult(c.strayPort);
    ASSERT_TRUE(passUntil([&] { return s.log.count(lost) > 0; }, 6000)) << "no lost line";
    EXPECT_GE(msSince(moved), 1900) << "lost before its opens had failed for 2 s";
    EXPECT_EQ(readerState(s.api), sessionState(c.from, false)) << "while lost";

    if (c.move == Move::GoneForGood) {
        // Every search asks the vendor's serial search once.
        s.reader().clearCallLog();
        passUntil([] { return false; }, 5000);
        const int searches = s.vendorCalls("COM_SearchCOM");
        EXPECT_GE(searches, 2) << "not searched for again";
        EXPECT_LE(searches, 3) << "searched more than once every 2 s";
        EXPECT_EQ(s.log.count(lost), 1u);
        EXPECT_EQ(s.log.lines().size(), s.log.find(lost).front() + 1) << "lines logged while the reader is lost";
        EXPECT_EQ(readerState(s.api), sessionState(c.from, false));
        EXPECT_EQ(polling ? notes.count() - 1 : oneShotCards, 0) << "a card reported from a reader that is gone";
        return;
    }

    Clock::time_point back = Clock::now();
    if (c.move == Move::Unplug5s) {
        while (msSince(moved) < 5000) polling ? Sleep(20) : pass();
        s.reader().replug();
        back = Clock::now();
    }
    const int readsBefore = oneShotReads;
    const LogLine found = tagged(4, kTag, std::string("reader found again on ") + c.foundOn);
    if (polling) {
        ASSERT_TRUE(notes.waitForCount(2, 8000)) << "the card on the moved reader was not reported";
        EXPECT_LE(msSince(back), 4000) << "found later than 4 s after it was back";
        Sleep(1500);
        EXPECT_EQ(notes.count(), 2) << "the card was reported more than once";
    } else {
        passUntil([&] { return oneShotCards > 0; }, 8000);
        ASSERT_EQ(oneShotCards, 1) << "no read found the card on the moved reader";
        EXPECT_LE(oneShotReads - readsBefore, 2) << "found later than 2 reads after it was back";
    }
    EXPECT_EQ(s.log.count(lost), 1u);
    EXPECT_EQ(s.log.count(found), 1u) << "no found line, or more than one";
    EXPECT_LT(s.log.find(lost).front(), s.log.find(found).front());
    EXPECT_EQ(s.log.containing(kTag).size(), 2u);
    EXPECT_EQ(readerState(s.api), c.foundState) << "once found again";
    if (c.from == Connection::Com) {
        EXPECT_NE(s.scenario().read("plugin.ini").find("COM5"), std::string::npos) << "plugin.ini not updated";
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, ReaderMoved,
                         ::testing::Combine(::testing::ValuesIn(kMoves),
                                            ::testing::Values(Mode::Polling, Mode::OneShot)),
                         [](const ::testing::TestParamInfo<std::tuple<MoveCase, Mode>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Mode::Polling ? "Polling" : "OneShot");
                         });

// ---- A reader that stays is never searched for ----

struct StayCase {
    const char* name;
    Connection connection;
    const char* openCall;  // failed once, for the single-failure case; null: no card instead
    const char* failLine;  // the read sequence's own line for that pass
};
void PrintTo(const StayCase& c, std::ostream* os) { *os << c.name; }

class ReaderStays : public ::testing::TestWithParam<StayCase> {};

TEST_P(ReaderStays, NoSearchAndTodaysLines) {
    const StayCase& c = GetParam();
    Session s(c.connection);
    ASSERT_TRUE(s.initialised());
    const std::string state = readerState(s.api);
    if (c.openCall) s.place(testsupport::residentRecord());
    s.reader().clearCallLog();
    Notifications& notes = Notifications::instance();
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, kUserData), 0);
    if (c.openCall) {
        ASSERT_TRUE(notes.waitForCount(1));
        s.reader().failCall(c.openCall, 0, -1);
        ASSERT_TRUE(s.waitForVendorCalls(c.openCall, 1));
        s.reader().failCall(c.openCall, 0, 0);
        ASSERT_TRUE(notes.waitForCount(2)) << "the card was not reported again after the failed open";
    }
    Sleep(3000);  // longer than the 2 s after which a failing reader is lost
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);

    EXPECT_EQ(searchCalls(s, c.connection), 0) << "a present reader was searched for";
    EXPECT_TRUE(s.log.containing(kTag).empty()) << "a lost or found line for a present reader";
    EXPECT_EQ(readerState(s.api), state) << "index 29 changed for a present reader";
    for (const LogLine& line : s.log.lines()) {
        if (line.level != 2) continue;
        EXPECT_NE(line.text.find(c.failLine), std::string::npos) << line.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderStays,
    ::testing::Values(StayCase{"UsbNoCard", Connection::Usb, nullptr, "(QXIdCardImpl::readUSBdata) USB"},
                      StayCase{"HidNoCard", Connection::Hid, nullptr, "(QXIdCardImpl::readHIDdata) HID"},
                      StayCase{"ComNoCard", Connection::Com, nullptr, "(QXIdCardImpl::readCOMdata) COM"},
                      StayCase{"UsbOneFailedOpen", Connection::Usb, "USB_OpenPort", "(QXIdCardImpl::readUSBdata) USB"},
                      StayCase{"ComOneFailedOpen", Connection::Com, "COM_OpenPort", "(QXIdCardImpl::readCOMdata) COM"}),
    [](const ::testing::TestParamInfo<StayCase>& info) { return std::string(info.param.name); });

// ---- A stop while the reader is lost ----

// The search's calls made slow (as a real serial search is): a stop asked
// while one is under way waits for that call only, not for the whole search,
// and a stop in the pause between two searches is immediate.
TEST(ReaderLost, StopStaysPrompt) {
    Session s(Connection::Usb);
    ASSERT_TRUE(s.initialised());
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, kUserData), 0);
    s.reader().unplug();
    ASSERT_TRUE(s.log.waitForLine(tagged(2, kTag, "reader lost on usb port, searching again")));
    for (const char* call : {"COM_SearchCOM", "USB_OpenPort", "HID_OpenPort"}) s.reader().setCallDelay(call, 800);
    long long inFlight = 0, last = 0;
    ASSERT_TRUE(waitFor([&] {
        s.reader().callActivity(inFlight, last);
        return inFlight > 0;
    }));
    const auto asked = Clock::now();
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_LT(msSince(asked), 1500) << "the stop waited for the whole search";

    for (const char* call : {"COM_SearchCOM", "USB_OpenPort", "HID_OpenPort"}) s.reader().setCallDelay(call, 0);
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, kUserData), 0);
    Sleep(700);  // inside the pause: the search above is due again only 2 s later
    const auto second = Clock::now();
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_LT(msSince(second), 500) << "a stop between two searches was not immediate";
}

}  // namespace
