// hung_call_test.cpp - a reader call that never returns does not hang the
// host: StopIdCardDiscern and DeinitIdCard give up after their bound with -2
// and keep everything the stuck worker uses; once the call returns, a later
// stop or deinit finishes the job. The same holds for an initialisation stuck
// in a vendor call and for a deinit while another call runs inside the
// reader object.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "../cards/card_helpers.h"

using namespace cardtest;

namespace {

const char kStuckLine[] = "worker still in a reader call, not stopped yet";
// StopIdCardDiscern and DeinitIdCard wait this long for the worker.
const double kBoundMs = 5000;

// Blocks USB_ReadCard for the life of the object, releasing it at the end
// whatever the test did.
class BlockedRead {
public:
    explicit BlockedRead(Session& s) : m_s(s) { m_s.reader().blockCall("USB_ReadCard", true); }
    ~BlockedRead() { release(); }
    void release() { m_s.reader().blockCall("USB_ReadCard", false); }
    bool inFlight() {
        return waitFor([&] { return m_s.reader().blockedCalls() == 1; });
    }

private:
    Session& m_s;
};

// Milliseconds `call` took, and its result.
template <typename Call>
std::pair<int, double> timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    const int result = call();
    return {result, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()};
}

TEST(HungCall, StopGivesUpWithMinusTwoThenSucceedsOnceTheCallReturns) {
    Session s;
    ASSERT_TRUE(s.initialised());
    BlockedRead blocked(s);
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(blocked.inFlight());

    const auto first = timed([&] { return s.api.StopIdCardDiscern(); });
    EXPECT_EQ(first.first, -2);
    EXPECT_GE(first.second, kBoundMs - 100) << "gave up before its bound";
    EXPECT_LT(first.second, kBoundMs + 5000) << "waited far beyond its bound";
    EXPECT_EQ(s.log.count(tagged(kWarn, kTagStop, kStuckLine)), 1u);
    EXPECT_EQ(s.log.count(tagged(kInfo, kTagStop, "Stop IdCard read!")), 0u);

    // While the worker is stuck the library refuses to start another pass,
    // at once rather than after another wait.
    const auto read = timed([&] { return s.api.ReadIdCard(); });
    EXPECT_EQ(read.first, -1);
    EXPECT_LT(read.second, kBoundMs / 2);
    EXPECT_EQ(s.log.count(tagged(kWarn, kTagRead, "idcard is already start")), 1u);
    EXPECT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), -1);

    // The call returns; the pass ends, the worker with it, and the stop that
    // tries again reports it stopped.
    blocked.release();
    ASSERT_TRUE(s.log.waitForLine(tagged(kInfo, kTagWorker, "Thread Func end")));
    EXPECT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(s.log.count(tagged(kInfo, kTagStop, "Stop IdCard read!")), 1u);
    EXPECT_EQ(s.api.StopIdCardDiscern(), -1);
    EXPECT_EQ(s.vendorCalls("USB_OpenPort"), 2) << "a pass began after the stop";  // detection, the stuck pass
    EXPECT_EQ(s.api.DeinitIdCard(), 0);
}

TEST(HungCall, DeinitGivesUpWithMinusTwoAndKeepsTheLibraryInitialised) {
    Session s;
    ASSERT_TRUE(s.initialised());
    BlockedRead blocked(s);
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(blocked.inFlight());

    const auto deinit = timed([&] { return s.api.DeinitIdCard(); });
    EXPECT_EQ(deinit.first, -2);
    EXPECT_GE(deinit.second, kBoundMs - 100);
    EXPECT_EQ(s.log.count(tagged(kWarn, kTagStop, kStuckLine)), 1u);
    // Nothing was freed: the object answers, and there is still only one.
    EXPECT_EQ(readField(s.api, 1), empty());
    EXPECT_EQ(s.api.InitIdCard(), -1);

    // A second deinit while the call still hangs gives up again.
    EXPECT_EQ(s.api.DeinitIdCard(), -2);

    blocked.release();
    ASSERT_TRUE(s.log.waitForLine(tagged(kInfo, kTagWorker, "Thread Func end")));
    EXPECT_EQ(s.api.DeinitIdCard(), 0);
    EXPECT_EQ(s.api.DeinitIdCard(), -1);
    EXPECT_EQ(s.api.InitIdCard(), 0) << "the library starts afresh";
}

// A stop that gave up, then the call returns while nobody asks: the next
// deinit finds the worker ended and destroys the object at once.
TEST(HungCall, DeinitAfterAStopThatGaveUpJoinsTheEndedWorker) {
    Session s;
    ASSERT_TRUE(s.initialised());
    BlockedRead blocked(s);
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(blocked.inFlight());
    ASSERT_EQ(s.api.StopIdCardDiscern(), -2);
    blocked.release();
    ASSERT_TRUE(s.log.waitForLine(tagged(kInfo, kTagWorker, "Thread Func end")));
    const auto deinit = timed([&] { return s.api.DeinitIdCard(); });
    EXPECT_EQ(deinit.first, 0);
    EXPECT_LT(deinit.second, kBoundMs / 2);
    EXPECT_EQ(s.api.StopIdCardDiscern(), -1);
}

// ---- What a stop that gives up says holds the worker ----

// Holds the worker somewhere, and lets it go.
struct StuckWorker {
    const char* name;
    const char* line;
    // Makes the next pass stick; returns once it is stuck there (or will be
    // by the end of the stop's wait).
    std::function<void(Session&)> hold;
    std::function<void(Session&)> release;
};
void PrintTo(const StuckWorker& c, std::ostream* os) { *os << c.name; }

// The host's callback held until released.
HANDLE g_callbackRelease = CreateEventA(nullptr, TRUE, FALSE, nullptr);
std::atomic<bool> g_inCallback{false};

const StuckWorker kStuckWorkers[] = {
    {"TextInfoCall", "worker still in a reader call, not stopped yet",
     [](Session& s) {
         s.reader().blockCall("GetTextInfo", true);
         s.place(testsupport::residentRecord());
         ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
         ASSERT_TRUE(waitFor([&] { return s.reader().blockedCalls() == 1; }));
     },
     [](Session& s) { s.reader().blockCall("GetTextInfo", false); }},
    {"PhotoDecoder", "worker still in the photo decoder, not stopped yet",
     [](Session& s) {
         s.wlt().setDelay(testsupport::kForever);
         s.place(testsupport::residentRecord());
         ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
         // Every text asked for and logged: the photo step is next, and the
         // stop's wait is far longer than the way there.
         ASSERT_TRUE(s.waitForVendorCalls("GetTextInfo", 18));
     },
     [](Session& s) { s.wlt().setDelay(0); }},
    {"HostCallback", "worker still in the host's callback, not stopped yet",
     [](Session& s) {
         ResetEvent(g_callbackRelease);
         Notifications::instance().setHook([] {
             g_inCallback = true;
             WaitForSingleObject(g_callbackRelease, INFINITE);
         });
         s.place(testsupport::residentRecord());
         ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
         ASSERT_TRUE(waitFor([] { return g_inCallback.load(); }));
     },
     [](Session&) { SetEvent(g_callbackRelease); }},
};

class StuckStop : public ::testing::TestWithParam<StuckWorker> {};

TEST_P(StuckStop, TheLineNamesWhereTheWorkerIs) {
    const StuckWorker& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    struct Release {
        const StuckWorker& c;
        Session& s;
        ~Release() { c.release(s); }
    } release{c, s};
    c.hold(s);
    const auto stop = timed([&] { return s.api.StopIdCardDiscern(); });
    c.release(s);
    EXPECT_EQ(stop.first, -2);
    EXPECT_GE(stop.second, kBoundMs - 100);
    EXPECT_EQ(s.log.count(tagged(kWarn, kTagStop, c.line)), 1u);
    EXPECT_EQ(s.log.containing("not stopped yet").size(), 1u);
    ASSERT_TRUE(s.log.waitForLine(tagged(kInfo, kTagWorker, "Thread Func end")));
    EXPECT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(s.api.DeinitIdCard(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StuckStop, ::testing::ValuesIn(kStuckWorkers),
                         [](const ::testing::TestParamInfo<StuckWorker>& info) { return std::string(info.param.name); });

// ---- An initialisation stuck in a vendor call ----

TEST(HungInit, InitAndDeinitOnOtherThreadsGiveUpAfterTheirBound) {
    ScenarioOptions o;
    Scenario scenario(o);
    scenario.reader().setUsb(true);
    const testsupport::RecognApi& api = scenario.api();
    std::future<int> stuck;
    struct Unblock {
        Scenario& s;
        ~Unblock() { s.reader().blockCall("USB_OpenPort", false); }
    } unblock{scenario};
    scenario.reader().blockCall("USB_OpenPort", true);
    stuck = std::async(std::launch::async, [&] { return api.InitIdCard(); });
    ASSERT_TRUE(waitFor([&] { return scenario.reader().blockedCalls() == 1; }));

    // While the object is being made there is none to the other exports.
    char buffer[64] = "untouched";
    EXPECT_EQ(api.GetIdCardData(1, buffer), -1);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(api.ReadIdCard(), -1);

    auto init = std::async(std::launch::async, [&] { return timed([&] { return api.InitIdCard(); }); });
    auto deinit = std::async(std::launch::async, [&] { return timed([&] { return api.DeinitIdCard(); }); });
    const std::pair<int, double> i = init.get(), d = deinit.get();
    EXPECT_EQ(i.first, -1);
    EXPECT_EQ(d.first, -2);
    for (double ms : {i.second, d.second}) {
        EXPECT_GE(ms, kBoundMs - 100) << "gave up before its bound";
        EXPECT_LT(ms, kBoundMs + 1000) << "waited beyond its bound";
    }

    // The stuck call returns: the first initialisation finishes as usual.
    scenario.reader().blockCall("USB_OpenPort", false);
    EXPECT_EQ(stuck.get(), 0);
    EXPECT_EQ(api.InitIdCard(), -1);
    EXPECT_EQ(api.DeinitIdCard(), 0);
    EXPECT_EQ(api.DeinitIdCard(), -1);
}

// ---- A deinit while another call runs inside the object ----

TEST(DeinitDuringACall, ARunningReadKeepsTheObjectAndALaterDeinitFreesIt) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const testsupport::ResidentFields card;
    s.place(testsupport::residentRecord(card));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    const Field name = readField(s.api, RECOGN_RES_NAME);
    ASSERT_EQ(name, presentW(card.name));

    std::future<int> read;  // declared first: the block is released before it is waited for
    BlockedRead blocked(s);
    read = std::async(std::launch::async, [&] { return s.api.ReadIdCard(); });
    ASSERT_TRUE(blocked.inFlight());
    // While the deinit waits, the object is closed to new calls.
    auto deinit = std::async(std::launch::async, [&] { return timed([&] { return s.api.DeinitIdCard(); }); });
    ASSERT_TRUE(waitFor([&] { return s.api.GetIdCardData(RECOGN_RES_NAME, nullptr) == -1; }));
    const std::pair<int, double> d = deinit.get();
    EXPECT_EQ(d.first, -2);
    EXPECT_GE(d.second, kBoundMs - 100);
    EXPECT_LT(d.second, kBoundMs + 1000);
    EXPECT_EQ(s.log.count(tagged(kWarn, "DeinitIdCard", "another call still in the reader object, not freed yet")),
              1u);

    // Nothing was freed: the object answers, still the only one.
    EXPECT_EQ(readField(s.api, RECOGN_RES_NAME), name);
    EXPECT_EQ(s.api.InitIdCard(), -1);
    blocked.release();
    EXPECT_EQ(read.get(), 0) << "the read under way finished in a whole object";
    EXPECT_EQ(readField(s.api, RECOGN_RES_NAME), name);
    EXPECT_EQ(s.api.DeinitIdCard(), 0);
    EXPECT_EQ(s.api.DeinitIdCard(), -1);
}

// The host's callback may call the exports while a deinit on another thread
// waits for the worker: neither waits for the other.
TEST(DeinitDuringACall, AnExportInsideTheCallbackWhileDeinitWaitsForTheWorker) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const testsupport::ResidentFields card;
    s.place(testsupport::residentRecord(card));
    HANDLE deinitStarted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> inside{0};
    std::atomic<bool> called{false};
    Notifications::instance().setHook([&] {
        if (called.exchange(true)) return;
        WaitForSingleObject(deinitStarted, INFINITE);
        Sleep(200);  // the deinit is waiting for the worker by now
        inside = s.api.GetIdCardData(RECOGN_RES_NAME, nullptr);
    });
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(waitFor([&] { return called.load(); }));
    SetEvent(deinitStarted);
    const auto deinit = timed([&] { return s.api.DeinitIdCard(); });
    EXPECT_EQ(deinit.first, 0);
    EXPECT_LT(deinit.second, kBoundMs);
    EXPECT_EQ(inside.load(), presentW(card.name).result) << "the callback's call was refused or never returned";
    EXPECT_EQ(s.api.DeinitIdCard(), -1);
    CloseHandle(deinitStarted);
}

}  // namespace
