// callback_calls_test.cpp - the lifecycle and reading exports called from
// inside the host's callback, on the worker's thread: each is refused with
// -1 (the worker cannot wait for itself, nor run a second pass beside its
// own), nothing hangs, and the worker goes on polling until the host stops
// it from its own thread.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "card_helpers.h"

using namespace cardtest;

namespace {

struct InsideCase {
    const char* name;
    int (*call)(const testsupport::RecognApi&);
    LogLine line;  // level 0: no line
};
void PrintTo(const InsideCase& c, std::ostream* os) { *os << c.name; }

void __cdecl secondCallback(int, int) { ADD_FAILURE() << "a callback given inside the callback was used"; }

class InsideCallback : public ::testing::TestWithParam<InsideCase> {};

TEST_P(InsideCallback, RefusedAndTheWorkerGoesOn) {
    const InsideCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    std::mutex m;
    std::vector<int> results;
    std::string nameInside;
    Notifications::instance().setHook([&] {
        const int r = c.call(s.api);
        std::lock_guard<std::mutex> lock(m);
        results.push_back(r);
        nameInside = readField(s.api, RECOGN_RES_NAME).text;
    });
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 7), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    // The worker still polls: passes go on after the callback returned.
    ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 4));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);

    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(results, std::vector<int>{-1});
        EXPECT_EQ(nameInside, testsupport::gbk(L"\x5f20\x4e09")) << "the store was intact after the call";
    }
    EXPECT_EQ(Notifications::instance().count(), 1) << "the card on the reader is reported once";
    const std::vector<LogLine> refusals = s.log.containing("idcard is already start");
    const std::vector<LogLine> expected = c.line.level == 0 ? std::vector<LogLine>() : std::vector<LogLine>{c.line};
    EXPECT_EQ(refusals, expected);
    // The object is whole: the fields are still there from the host's thread.
    EXPECT_EQ(readField(s.api, RECOGN_RES_NAME), present(testsupport::gbk(L"\x5f20\x4e09")));
    EXPECT_EQ(s.api.DeinitIdCard(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InsideCallback,
    ::testing::Values(
        InsideCase{"Deinit", [](const testsupport::RecognApi& a) { return a.DeinitIdCard(); }, LogLine{0, ""}},
        InsideCase{"Init", [](const testsupport::RecognApi& a) { return a.InitIdCard(); }, LogLine{0, ""}},
        InsideCase{"Read", [](const testsupport::RecognApi& a) { return a.ReadIdCard(); },
                   tagged(kWarn, kTagRead, "idcard is already start")},
        InsideCase{"Discern", [](const testsupport::RecognApi& a) { return a.DiscernIdCard(&secondCallback, 9); },
                   tagged(kWarn, kTagStart, "idcard is already start")}),
    [](const ::testing::TestParamInfo<InsideCase>& info) { return std::string(info.param.name); });

// A stop inside the callback, then a start in the same callback: the worker
// is still running (it is the caller), so the start is refused; the worker
// ends after the callback as the stop asked.
TEST(InsideCallbackAfterStop, DiscernIsRefusedAndTheWorkerEnds) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    std::mutex m;
    std::vector<int> results;
    Notifications::instance().setHook([&] {
        const int stop = s.api.StopIdCardDiscern();
        const int start = s.api.DiscernIdCard(&secondCallback, 9);
        std::lock_guard<std::mutex> lock(m);
        results = {stop, start};
    });
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 7), 0);
    ASSERT_TRUE(s.log.waitForLine(tagged(kInfo, kTagWorker, "Thread Func end")));
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(results, (std::vector<int>{0, -1}));
    }
    EXPECT_EQ(s.api.StopIdCardDiscern(), -1) << "already stopped";
    EXPECT_EQ(s.api.DeinitIdCard(), 0);
}

// The host deinitialises while the callback runs and calls the lifecycle
// exports itself: the host's call holds the lifecycle lock and waits for the
// worker, so the worker's calls must not wait for that lock. They are
// refused at once, the callback returns, and the host's deinit completes.
TEST(InsideCallbackDuringDeinit, LifecycleCallsDoNotWaitForTheHost) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    HANDLE inside = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(inside, nullptr);
    std::mutex m;
    std::vector<int> results;
    Notifications::instance().setHook([&] {
        SetEvent(inside);
        Sleep(300);  // the host is in DeinitIdCard by now, or soon
        const int init = s.api.InitIdCard();
        const int deinit = s.api.DeinitIdCard();
        std::lock_guard<std::mutex> lock(m);
        results = {init, deinit};
    });
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 7), 0);
    ASSERT_EQ(WaitForSingleObject(inside, kDeadlineMs), WAIT_OBJECT_0);
    EXPECT_EQ(s.api.DeinitIdCard(), 0);
    CloseHandle(inside);
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(results, (std::vector<int>{-1, -1}));
}

}  // namespace
