// discern_test.cpp - the card pass and the polling worker through the
// exports: which decoder a text goes to, the host's callback and the
// detection line after it, the refusals and their lines, the worker's own
// lines and its pause, a stop from inside the callback, and a photo that
// cannot be converted.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "card_helpers.h"

using namespace cardtest;
using testsupport::ForeignFields;

namespace {

// ---- Character 124 tells the card kind ----

struct KindCase {
    const char* name;
    std::wstring text;
    bool foreign;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

std::wstring foreignWithType(wchar_t type) {
    std::wstring t = testsupport::foreignText();
    t[124] = type;
    return t;
}

class CardKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(CardKind, CharacterOneTwentyFourDecides) {
    const KindCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::rawRecord(c.text));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    // Index 18 is the card type of a foreign card and no field of a resident one.
    EXPECT_EQ(readField(s.api, 18), c.foreign ? present("I") : noField());
    // Only the resident decoder asks the reader for its texts.
    EXPECT_EQ(s.vendorCalls("GetTextInfo") > 0, !c.foreign);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardKind,
    ::testing::Values(KindCase{"CapitalI", foreignWithType(L'I'), true},
                      KindCase{"LowerI", foreignWithType(L'i'), false},
                      KindCase{"OtherLetter", foreignWithType(L'J'), false},
                      KindCase{"Blank", foreignWithType(L' '), false},
                      KindCase{"FullwidthI", foreignWithType(L'\xff29'), false},
                      KindCase{"EndsAt124", testsupport::foreignText().substr(0, 124), false},
                      KindCase{"EndsAt125", testsupport::foreignText().substr(0, 125), true},
                      KindCase{"ResidentCard", testsupport::residentText(), false}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// ---- The callback, then the detection line ----

struct DetectCase {
    const char* name;
    Connection connection;
    bool foreign;
    const char* line;
};
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class Detection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detection, CallbackWithEventOneAndUserDataThenTheLine) {
    const DetectCase& c = GetParam();
    Session s(c.connection);
    ASSERT_TRUE(s.initialised());
    s.place(c.foreign ? testsupport::foreignRecord() : testsupport::residentRecord());

    // Inside the callback the log is drained: what the pass logs after the
    // callback shows after this mark.
    size_t mark = 0;
    Notifications::instance().setHook([&] { mark = s.log.size(); });
    const int userData = -20240607;
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, userData), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    const LogLine detected = {kInfo, "(" + std::string(kTagPass) + ") " + c.line};
    ASSERT_TRUE(s.log.waitForLine(detected));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);

    ASSERT_GE(Notifications::instance().calls().size(), 1u);
    EXPECT_EQ(Notifications::instance().calls()[0].event, RECOGN_EVENT_CARD);
    EXPECT_EQ(Notifications::instance().calls()[0].userData, userData);
    const std::vector<size_t> at = s.log.find(detected);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_GE(at[0], mark) << "the detection line came before the callback";
    EXPECT_EQ(s.log.containing("detect").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Detection,
    ::testing::Values(DetectCase{"UsbResident", Connection::Usb, false, "detect id card!"},
                      DetectCase{"UsbForeign", Connection::Usb, true, "detect id card!"},
                      DetectCase{"HidForeign", Connection::Hid, true, "detect id card!"},
                      DetectCase{"ComResident", Connection::Com, false, "detect id card!"},
                      DetectCase{"ComForeign", Connection::Com, true, "detect Foreigner id card!"}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

TEST(OneShot, NeverCallsBackNorWritesADetectionLine) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    // A worker that ran before leaves its callback behind; the read clears it.
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 1), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(Notifications::instance().count(), 1);
    EXPECT_EQ(s.log.containing("detect").size(), 1u);
}

TEST(OneShot, NoCardGivesMinusOne) {
    Session s;
    ASSERT_TRUE(s.initialised());
    EXPECT_EQ(s.api.ReadIdCard(), -1);
    s.place(testsupport::residentRecord());
    s.reader().failCall("USB_ReadCard", 2, -3);  // taken away between the two reads
    EXPECT_EQ(s.api.ReadIdCard(), -1);
    EXPECT_EQ(s.vendorCalls("GetTextInfo"), 0);
}

// ---- Refusals ----

enum class Before { Idle, Discerning };

struct RefusalCase {
    const char* name;
    Before before;
    int (*call)(const testsupport::RecognApi&);
    LogLine line;  // level 0: no line at all
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

void __cdecl otherCallback(int, int) { ADD_FAILURE() << "the refused call's callback was used"; }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, ReturnsMinusOneWithItsLineAndChangesNothing) {
    const RefusalCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    const int userData = 31;
    if (c.before == Before::Discerning) {
        ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, userData), 0);
    }
    s.log.forget();

    EXPECT_EQ(c.call(s.api), -1);
    std::vector<LogLine> lines;
    for (const LogLine& l : s.log.lines())
        if (l.text.find(kTagStart) != std::string::npos || l.text.find(kTagRead) != std::string::npos ||
            l.text.find(kTagStop) != std::string::npos)
            lines.push_back(l);
    const std::vector<LogLine> expected = c.line.level == 0 ? std::vector<LogLine>() : std::vector<LogLine>{c.line};
    EXPECT_EQ(lines, expected);

    if (c.before == Before::Discerning) {
        // The worker still polls and calls the first callback with its value.
        s.place(testsupport::residentRecord());
        ASSERT_TRUE(Notifications::instance().waitForCount(1));
        EXPECT_EQ(Notifications::instance().calls()[0].userData, userData);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        RefusalCase{"StartTwice", Before::Discerning,
                    [](const testsupport::RecognApi& a) { return a.DiscernIdCard(&otherCallback, 99); },
                    tagged(kWarn, kTagStart, "idcard is already start")},
        RefusalCase{"StartWithoutCallbackWhileRunning", Before::Discerning,
                    [](const testsupport::RecognApi& a) { return a.DiscernIdCard(nullptr, 99); },
                    tagged(kWarn, kTagStart, "idcard is already start")},
        RefusalCase{"StartWithoutCallback", Before::Idle,
                    [](const testsupport::RecognApi& a) { return a.DiscernIdCard(nullptr, 99); },
                    tagged(kWarn, kTagStart, "function callback is null")},
        RefusalCase{"ReadWhileRunning", Before::Discerning,
                    [](const testsupport::RecognApi& a) { return a.ReadIdCard(); },
                    tagged(kWarn, kTagRead, "idcard is already start")},
        RefusalCase{"StopWhileIdle", Before::Idle,
                    [](const testsupport::RecognApi& a) { return a.StopIdCardDiscern(); }, LogLine{0, ""}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A refused start changes nothing: the number of the card read before stays.
TEST(RefusedStart, KeepsTheStoredCard) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(s.api.DiscernIdCard(nullptr, 5), -1);
    EXPECT_EQ(readField(s.api, RECOGN_RES_ID_NUMBER), present("110101199203151238"));
    EXPECT_EQ(s.api.StopIdCardDiscern(), -1);  // nothing was started
}

// ---- The worker's own lines and its pause ----

TEST(Worker, LinesAroundItsPassesAndTheStopLine) {
    Session s;
    ASSERT_TRUE(s.initialised());
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 2));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);

    const std::vector<LogLine> lines = s.log.lines();
    const LogLine begin = tagged(kInfo, kTagWorker, "Thread Func begin");
    const LogLine end = tagged(kInfo, kTagWorker, "Thread Func end");
    const LogLine stop = tagged(kInfo, kTagStop, "Stop IdCard read!");
    ASSERT_EQ(s.log.count(begin), 1u);
    ASSERT_EQ(s.log.count(end), 1u);
    ASSERT_EQ(s.log.count(stop), 1u);
    const size_t b = s.log.find(begin)[0], e = s.log.find(end)[0], st = s.log.find(stop)[0];
    EXPECT_EQ(b, 0u) << "the worker's first line is its begin line";
    EXPECT_LT(b, e);
    EXPECT_LT(e, st) << "the stop line comes after the worker ended";
    EXPECT_EQ(st, lines.size() - 1);
    // Without a card every pass fails in its first read, one line each.
    EXPECT_GE(s.log.count({kWarn, "(QXIdCardImpl::readUSBdata) USB" + testsupport::gbk(L"\x8bfb\x5361\x5931\x8d25")}),
              2u);

    // Stopped means stopped: no further vendor call.
    s.reader().clearCallLog();
    Sleep(700);
    EXPECT_TRUE(s.reader().callLog().empty());
}

TEST(Worker, PausesAboutHalfASecondAfterEveryPass) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    Sleep(3000);  // the measuring window, not a wait for something to happen
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    // One USB_ReadCard per pass: no card, the first read fails there.
    const int passes = s.vendorCalls("USB_ReadCard");
    // Each pass is followed by 500 ms: at most one pass per 500 ms (and some
    // slack for a coarse timer); and the pause is not much longer either.
    EXPECT_LE(passes, static_cast<int>(ms / 450.0) + 1) << passes << " passes in " << ms << " ms";
    EXPECT_GE(passes, static_cast<int>(ms / 2000.0)) << passes << " passes in " << ms << " ms";
    EXPECT_GE(passes, 1);
}

TEST(Worker, StopAtOnceStillWritesBothLines) {
    Session s;
    ASSERT_TRUE(s.initialised());
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(s.log.count(tagged(kInfo, kTagWorker, "Thread Func begin")), 1u);
    EXPECT_EQ(s.log.count(tagged(kInfo, kTagWorker, "Thread Func end")), 1u);
    EXPECT_LE(s.vendorCalls("USB_OpenPort"), 2) << "more than one pass after an immediate stop";
}

// A stop asked in the pause after a pass ends the pause: it takes the few
// milliseconds of a join, not the rest of the 500 ms. Measured right after a
// callback (the pass is then at its end) on three workers; the quickest of
// them must be far below the pause, which a stop that waits it out never is.
TEST(Worker, StopInThePauseDoesNotWaitItOut) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    double quickest = 1e9;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
        ASSERT_TRUE(Notifications::instance().waitForCount(attempt));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        quickest = ms < quickest ? ms : quickest;
    }
    EXPECT_LT(quickest, 250.0) << "the stop waited out the pause";
    EXPECT_EQ(s.log.count(tagged(kInfo, kTagWorker, "Thread Func end")), 3u);
}

// ---- A stop from inside the callback ----

enum class After { Stop, Start, Read, Deinit };

struct StopInsideCase {
    const char* name;
    After after;
    bool atOnce;  // the next call comes while the worker still pauses
    int expected;
};
void PrintTo(const StopInsideCase& c, std::ostream* os) { *os << c.name; }

class StopInsideCallback : public ::testing::TestWithParam<StopInsideCase> {};

TEST_P(StopInsideCallback, RecordedThenJoinedByTheNextHostCall) {
    const StopInsideCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    std::vector<int> stopResults;
    std::mutex m;
    Notifications::instance().setHook([&] {
        const int r = s.api.StopIdCardDiscern();
        std::lock_guard<std::mutex> lock(m);
        stopResults.push_back(r);
    });
    const LogLine end = tagged(kInfo, kTagWorker, "Thread Func end");
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    // The worker ends on its own once the callback returned.
    if (!c.atOnce) {
        ASSERT_TRUE(s.log.waitForLine(end));
    }
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(stopResults, std::vector<int>{0});
    }

    switch (c.after) {
    case After::Stop: EXPECT_EQ(s.api.StopIdCardDiscern(), c.expected); break;
    case After::Start: EXPECT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), c.expected); break;
    case After::Read: EXPECT_EQ(s.api.ReadIdCard(), c.expected); break;
    case After::Deinit: EXPECT_EQ(s.api.DeinitIdCard(), c.expected); break;
    }
    // The call joined the stopped worker before it did its own work.
    EXPECT_GE(s.log.count(end), 1u);
    if (c.after == After::Start) {
        // The stop forgot the number: the card on the reader is reported anew.
        EXPECT_TRUE(Notifications::instance().waitForCount(2));
        EXPECT_TRUE(waitFor([&] { return s.log.count(end) == 2; }));  // it stops itself too
        const std::vector<size_t> begins = s.log.find(tagged(kInfo, kTagWorker, "Thread Func begin"));
        const std::vector<size_t> ends = s.log.find(end);
        ASSERT_EQ(begins.size(), 2u);
        ASSERT_EQ(ends.size(), 2u);
        EXPECT_LT(ends[0], begins[1]) << "a new worker began before the old one ended";
    } else {
        EXPECT_EQ(Notifications::instance().count(), 1);
        EXPECT_EQ(s.log.count(end), 1u);
    }
    // One "Stop IdCard read!" per stop asked inside a callback, none for the refused one.
    EXPECT_EQ(s.log.count(tagged(kInfo, kTagStop, "Stop IdCard read!")), c.after == After::Start ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopInsideCallback,
                         ::testing::Values(StopInsideCase{"ThenStop", After::Stop, false, -1},
                                           StopInsideCase{"ThenStart", After::Start, false, 0},
                                           StopInsideCase{"ThenRead", After::Read, false, 0},
                                           StopInsideCase{"ThenDeinit", After::Deinit, false, 0},
                                           StopInsideCase{"AtOnceStop", After::Stop, true, -1},
                                           StopInsideCase{"AtOnceStart", After::Start, true, 0},
                                           StopInsideCase{"AtOnceRead", After::Read, true, 0},
                                           StopInsideCase{"AtOnceDeinit", After::Deinit, true, 0}),
                         [](const ::testing::TestParamInfo<StopInsideCase>& info) {
                             return std::string(info.param.name);
                         });

// Deinitialising while the worker polls stops and joins it first.
TEST(Worker, DeinitWhileRunningStopsItFirst) {
    Session s;
    ASSERT_TRUE(s.initialised());
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 1));
    ASSERT_EQ(s.api.DeinitIdCard(), 0);
    EXPECT_EQ(s.log.count(tagged(kInfo, kTagWorker, "Thread Func end")), 1u);
    s.reader().clearCallLog();
    Sleep(700);
    EXPECT_TRUE(s.reader().callLog().empty());
    EXPECT_EQ(s.api.StopIdCardDiscern(), -1);
    EXPECT_EQ(s.api.InitIdCard(), 0);  // and the library starts afresh
}

// ---- A photo that cannot be converted still reports the card ----

struct PhotoCase {
    const char* name;
    bool foreign;
    bool polling;
};
void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.name; }

class PhotoFailure : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(PhotoFailure, CardStillReportedWithTheFailureLine) {
    const PhotoCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    s.wlt().setResult(1, 0);
    s.wlt().setResult(2, 0);
    s.place(c.foreign ? testsupport::foreignRecord() : testsupport::residentRecord());
    if (c.polling) {
        ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
        ASSERT_TRUE(Notifications::instance().waitForCount(1));
        ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    } else {
        ASSERT_EQ(s.api.ReadIdCard(), 0);
    }
    const std::string tag = c.foreign ? kTagForeign : kTagResident;
    EXPECT_EQ(s.log.count({kWarn, "(" + tag + ") get idcard image failed! " + s.scenario().tempDir()}), 1u);
    // Both modes were tried, in order.
    const std::vector<std::string> calls = s.wlt().callLog();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find(",1)="), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find(",2)="), std::string::npos) << calls[1];
    // The fields are there; there is no photo to give.
    EXPECT_GT(s.api.GetIdCardData(1, nullptr), 1);
    EXPECT_EQ(s.api.GetIdCardPhoto(), nullptr);
    EXPECT_TRUE(s.scenario().tempExists("zp.wlt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PhotoFailure,
                         ::testing::Values(PhotoCase{"ResidentOneShot", false, false},
                                           PhotoCase{"ResidentPolling", false, true},
                                           PhotoCase{"ForeignOneShot", true, false},
                                           PhotoCase{"ForeignPolling", true, true}),
                         [](const ::testing::TestParamInfo<PhotoCase>& info) { return std::string(info.param.name); });

TEST(Photo, SecondModeSucceedingIsASuccess) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.wlt().setResult(1, 0);
    s.place(testsupport::residentRecord());
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_TRUE(s.log.containing("get idcard image failed!").empty());
    HBITMAP photo = s.api.GetIdCardPhoto();
    ASSERT_NE(photo, nullptr);
    EXPECT_TRUE(Gdi::deleteBitmap(photo));
}

}  // namespace
