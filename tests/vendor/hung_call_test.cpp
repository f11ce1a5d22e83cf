// hung_call_test.cpp - a reader call that never returns does not hang the
// host: StopIdCardDiscern and DeinitIdCard give up after their bound with -2
// and keep everything the stuck worker uses; once the call returns, a later
// stop or deinit finishes the job.
#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
