// unload_test.cpp - a host that unloads the library while the worker runs
// survives it: unload_host.exe does so in a scenario folder of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include "../cli/child_process.h"
#include "scenario.h"

using testsupport::Scenario;
using testsupport::ScenarioOptions;

TEST(Unload, WithTheWorkerRunningTheHostLivesAndTheWorkerPolls) {
    ScenarioOptions o;
    o.loadVendor = false;
    o.loadRecogn = false;
    Scenario s(o);
    idcardtest::ChildProcess child;
    ASSERT_TRUE(child.start(testsupport::programDirectory() + L"\\unload_host.exe", {}, s.dirW(), {}));
    const int code = child.wait(60000);
    EXPECT_EQ(code, 0) << "exit code 0x" << std::hex << code << "; output: " << child.output() << child.errors();
}
