// sim_timing_test.cpp - the simulated DLLs' scripted delays and call times:
// a delayed call takes at least its delay and is counted, "*" covers the
// entry points without a delay of their own, and a hung call (a delay
// without end) keeps no lock and ends when its delay is set again or the
// DLL is reset. Only lower bounds on time are checked.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "scenario.h"
#include "vendor_api.h"

using testsupport::CallTime;
using testsupport::kForever;
using testsupport::Scenario;
using testsupport::ScenarioOptions;

namespace {

// Limits the wait for a released call, so that one which does not return fails an assertion. It is
// generous because a loaded machine may be slow to schedule the thread.
const int kDeadlineMs = 10000;

ScenarioOptions vendorOnly() {
    ScenarioOptions o;
    o.recogn = false;
    o.loadRecogn = false;
    return o;
}

// Fn must match the signature and calling convention of the export, since the casts switch off
// type checking. GetProcAddress gives null for an unknown name, and that null is passed on.
template <typename Fn>
Fn entry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The steady clock is not moved by changes of the system time, which could otherwise make a lower
// bound fail.
double millisecondsOf(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A call on its own thread that the test can wait for with a deadline.
class Background {
public:
    explicit Background(std::function<int()> call)
        : m_thread([this, call] {
              m_result = call();
              m_done = true;
          }) {}
    ~Background() {
        // The join has no deadline, so a hung call has to be released before its Background goes
        // out of scope.
        if (m_thread.joinable()) m_thread.join();
    }
    bool done() const { return m_done.load(); }
    bool waitDone() {
        for (int waited = 0; !done() && waited < kDeadlineMs; waited += 10) Sleep(10);
        return done();
    }
    int result() const { return m_result; }

private:
    std::atomic<bool> m_done{false};
    int m_result = 0;
    // Declared last on purpose: members are initialised in this order, and the thread writes to
    // the two above as soon as it starts.
    std::thread m_thread;
};

class SimTiming : public ::testing::Test {
protected:
    SimTiming() : m_scenario(vendorOnly()) {
        reader().setUsb(true);
        usbOpen = entry<PFN_OpenPort>(module(), "USB_OpenPort");
        usbClose = entry<PFN_ClosePort>(module(), "USB_ClosePort");
        usbRead = entry<PFN_ReadCard>(module(), "USB_ReadCard");
        getBmp = entry<PFN_GetBmp>(m_scenario.wlt().module(), "GetBmp");
    }
    testsupport::SimReader& reader() { return m_scenario.reader(); }
    testsupport::SimWlt& wlt() { return m_scenario.wlt(); }
    HMODULE module() { return m_scenario.readerModule(); }

    Scenario m_scenario;
    PFN_OpenPort usbOpen = nullptr;
    PFN_ClosePort usbClose = nullptr;
    PFN_ReadCard usbRead = nullptr;
    PFN_GetBmp getBmp = nullptr;
};

struct DelayCase {
    const char* set;     // the name the delay is set for
    const char* called;  // the entry point called
    bool delayed;
};

class SimTimingDelay : public SimTiming, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(SimTimingDelay, DelayedCallTakesItsDelayAndIsCounted) {
    const DelayCase& c = GetParam();
    const int delayMs = 60;
    // The delay is set first, so under "*" this opening call is delayed as well. The counters are
    // read after it, which keeps it out of the differences.
    reader().setCallDelay(c.set, delayMs);
    ASSERT_EQ(usbOpen(), 0);
    const CallTime before = reader().callTime(c.called);
    const CallTime allBefore = reader().callTime();
    const double took = millisecondsOf([&] {
        if (std::string(c.called) == "USB_ClosePort") usbClose();
        else usbOpen();
    });
    const CallTime after = reader().callTime(c.called);
    const CallTime allAfter = reader().callTime();
    EXPECT_EQ(after.calls - before.calls, 1);
    EXPECT_EQ(allAfter.calls - allBefore.calls, 1);
    // A case without delay has no upper limit to check, as a busy machine could exceed it.
    if (c.delayed) {
        EXPECT_GE(took, delayMs);
        EXPECT_GE(after.microseconds - before.microseconds, delayMs * 1000);
    }
    EXPECT_GE(allAfter.microseconds - allBefore.microseconds, after.microseconds - before.microseconds);
}

INSTANTIATE_TEST_SUITE_P(Names, SimTimingDelay,
                         ::testing::Values(DelayCase{"USB_ClosePort", "USB_ClosePort", true},
                                           DelayCase{"*", "USB_ClosePort", true},
                                           DelayCase{"*", "USB_OpenPort", true},
                                           DelayCase{"USB_ReadCard", "USB_ClosePort", false}));

TEST_F(SimTiming, HungReadKeepsNoLockAndEndsWhenItsDelayIsSetAgain) {
    testsupport::Record text(256, 'a'), photo(1024, 0);
    reader().placeCard(text, photo);
    ASSERT_EQ(usbOpen(), 0);
    reader().setCallDelay("USB_ReadCard", kForever);
    unsigned char t[256], p[1024];
    // The buffers are declared before the thread object and so destroyed after it has joined; the
    // call writes to them from the other thread.
    Background read([&] { return usbRead(t, p); });
    // Gives the thread time to enter the delay, so that the card is taken away while the call is
    // under way.
    Sleep(100);
    EXPECT_FALSE(read.done()) << "a delay without end ended by itself";
    // The simulator's lock is free: scripting and other entry points go on.
    reader().removeCard();
    EXPECT_FALSE(reader().hasCard());
    reader().setCallDelay("USB_OpenPort", 5);  // another name does not release it
    Sleep(50);
    EXPECT_FALSE(read.done());

    long long inFlight = 0, lastReturn = 0;
    reader().callActivity(inFlight, lastReturn);
    EXPECT_EQ(inFlight, 1);

    reader().setCallDelay("USB_ReadCard", 0);
    ASSERT_TRUE(read.waitDone());
    reader().callActivity(inFlight, lastReturn);
    EXPECT_EQ(inFlight, 0);
    LARGE_INTEGER counter;
    // The last return is compared with the performance counter, so both must use the same clock
    // and the value cannot lie in the future.
    QueryPerformanceCounter(&counter);
    EXPECT_GT(lastReturn, 0);
    EXPECT_LE(lastReturn, counter.QuadPart);
    EXPECT_EQ(read.result(), -3) << "the card taken away during the delay is seen";
}

TEST_F(SimTiming, ResetReleasesEveryHungCall) {
    // Both delays are in force before the threads start, otherwise a call could slip through
    // undelayed.
    reader().setCallDelay("*", kForever);
    wlt().setDelay(kForever);
    Background open([&] { return usbOpen(); });
    Background bmp([&] { return getBmp("zp.wlt", 1); });
    Sleep(100);
    EXPECT_FALSE(open.done());
    EXPECT_FALSE(bmp.done());
    reader().reset();
    ASSERT_TRUE(open.waitDone());
    EXPECT_FALSE(bmp.done()) << "each DLL has its own delays";
    wlt().reset();
    ASSERT_TRUE(bmp.waitDone());
}

TEST_F(SimTiming, PhotoDecoderDelayIsTimedAndEndsWhenSetAgain) {
    const CallTime before = wlt().callTime();
    wlt().setDelay(40);
    // A null path is enough here: the delay runs before the argument is checked, so even a refused
    // call takes its 40 ms and is counted.
    const double took = millisecondsOf([&] { getBmp(nullptr, 1); });
    EXPECT_GE(took, 40);
    const CallTime after = wlt().callTime();
    EXPECT_EQ(after.calls - before.calls, 1);
    EXPECT_GE(after.microseconds - before.microseconds, 40 * 1000);

    wlt().setDelay(kForever);
    Background bmp([&] { return getBmp(nullptr, 1); });
    Sleep(100);
    EXPECT_FALSE(bmp.done());
    wlt().setDelay(0);
    ASSERT_TRUE(bmp.waitDone());
    EXPECT_EQ(bmp.result(), -4) << "a null path, refused after the delay";
}

}  // namespace
