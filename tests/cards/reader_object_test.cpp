// reader_object_test.cpp - what the exports cannot reach, on the reader
// object itself (linked from recogn_core, initialised in a scenario folder):
// a worker thread that cannot be created or started. (Foreign card texts too
// short to reach the foreign step through a card pass are the decoder's,
// tests/text/card_value_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QXIdCardImpl.h"
#include "card_helpers.h"
#include "core_module.h"
#include "thread_factory.h"

using namespace cardtest;

namespace {

HANDLE WINAPI failingCreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

DWORD WINAPI failingResumeThread(HANDLE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return static_cast<DWORD>(-1);
}

ScenarioOptions vendorOnly() {
    ScenarioOptions o;
    o.recogn = false;
    o.loadRecogn = false;
    o.qx = false;  // this program's own qx.dll, from bin, takes the log
    return o;
}

class ReaderObject : public ::testing::Test {
protected:
    void SetUp() override {
        scenario.reader().setUsb(true);
        testsupport::pointLibraryAt(scenario);
        ASSERT_EQ(impl.Init(), 0);
        log.forget();
    }
    void TearDown() override { impl.StopIdCard(); }

    Scenario scenario{vendorOnly()};
    QXIdCardImpl impl;
    LogBook log;
};

// A worker thread that cannot be made, or made but not started: the start
// fails with its line, and nothing is left for a stop to wait on.
struct ThreadFailureCase {
    const char* name;
    CreateThreadFn create;
    ResumeThreadFn resume;
};
void PrintTo(const ThreadFailureCase& c, std::ostream* os) { *os << c.name; }

class ThreadFailure : public ReaderObject, public ::testing::WithParamInterface<ThreadFailureCase> {};

TEST_P(ThreadFailure, StartFailsCleanly) {
    const CreateThreadFn savedCreate = g_pfnCreateThread;
    const ResumeThreadFn savedResume = g_pfnResumeThread;
    g_pfnCreateThread = GetParam().create;
    g_pfnResumeThread = GetParam().resume;
    const int result = impl.StartIdCard(&Notifications::onCard, 5);
    g_pfnCreateThread = savedCreate;
    g_pfnResumeThread = savedResume;

    EXPECT_EQ(result, -1);
    EXPECT_FALSE(Worker::onWorkerThread());
    EXPECT_EQ(log.lines(), std::vector<LogLine>{tagged(kWarn, kTagStart, "create thread failed")});
    EXPECT_EQ(impl.StopIdCard(), -1) << "no worker is left to stop";
    EXPECT_EQ(impl.IdCardRead(), -1);  // not refused: a pass runs (no card) and fails
    EXPECT_TRUE(log.containing("idcard is already start").empty());

    // Once threads can be made again, starting works.
    EXPECT_EQ(impl.StartIdCard(&Notifications::onCard, 5), 0);
    EXPECT_EQ(impl.StopIdCard(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadFailure,
                         ::testing::Values(ThreadFailureCase{"NotCreated", &failingCreateThread, &ResumeThread},
                                           ThreadFailureCase{"NotResumed", &CreateThread, &failingResumeThread}),
                         [](const ::testing::TestParamInfo<ThreadFailureCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
