// fpu_test.cpp - a vendor library that changes the floating-point settings
// does not change the host's: after InitIdCard and ReadIdCard on the host's
// thread, and in the callback on the worker's thread, the x87 control word
// and MXCSR are what they were, whichever entry point changed them.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "../cards/card_helpers.h"
#include "fpu_change.h"
#include "fpu_guard.h"

using namespace cardtest;

// FpuState is the library's, in the global namespace, and so are these.
static bool operator==(const FpuState& a, const FpuState& b) { return a.x87 == b.x87 && a.mxcsr == b.mxcsr; }
static void PrintTo(const FpuState& s, std::ostream* os) {
    *os << std::hex << "{x87 " << s.x87 << ", mxcsr " << s.mxcsr << "}";
}

namespace {

FpuState g_threadStart;
DWORD WINAPI recordThreadStart(LPVOID) {
    g_threadStart = readFpuState();
    return 0;
}

// The settings a thread starts with, as the worker's thread does.
FpuState freshThreadState() {
    HANDLE t = CreateThread(nullptr, 0, &recordThreadStart, nullptr, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return g_threadStart;
}

struct FpuCase {
    const char* entry;  // "GetBmp" is WltRS.dll's
    Connection connection;
};
void PrintTo(const FpuCase& c, std::ostream* os) { *os << c.entry << "/" << connectionName(c.connection); }

class VendorFpuChange : public ::testing::TestWithParam<FpuCase> {};

TEST_P(VendorFpuChange, NeverReachesTheHost) {
    const FpuCase& c = GetParam();
    Scenario s(optionsFor(c.connection));
    if (c.connection == Connection::Com) s.reader().setComPorts({"COM3"});
    if (c.connection == Connection::Usb) s.reader().setUsb(true);
    if (c.connection == Connection::Hid) s.reader().setHid(true);
    if (std::string(c.entry) == "GetBmp") s.wlt().setFpuChange(true);
    else s.reader().setFpuChange(c.entry, true);
    Record text, photo;
    s.write("card.ini", "[reader]\nconnection = usb\n[card]\nkind = resident\nphoto = 1\n");
    ASSERT_TRUE(s.reader().buildCardFile(s.path("card.ini"), text, photo));
    s.reader().placeCard(testsupport::residentRecord(), photo);
    const testsupport::RecognApi& api = s.api();

    // The host's own settings: not a thread's defaults, so that a leak shows.
    const FpuState host = {0x037F, 0x1F80 | 0x0040};
    writeFpuState(host);
    ASSERT_EQ(api.InitIdCard(), 0);
    EXPECT_EQ(readFpuState(), host) << "after InitIdCard";
    ASSERT_EQ(api.ReadIdCard(), 0);
    EXPECT_EQ(readFpuState(), host) << "after ReadIdCard";

    static std::mutex m;
    static std::vector<FpuState> inCallback;
    Notifications::instance().setHook([] {
        std::lock_guard<std::mutex> lock(m);
        inCallback.push_back(readFpuState());
    });
    ASSERT_EQ(api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    ASSERT_EQ(api.StopIdCardDiscern(), 0);
    EXPECT_EQ(readFpuState(), host) << "after the worker";
    {
        std::lock_guard<std::mutex> lock(m);
        ASSERT_EQ(inCallback.size(), 1u);
        EXPECT_EQ(inCallback[0], freshThreadState()) << "in the callback, on the worker's thread";
    }
    EXPECT_EQ(api.DeinitIdCard(), 0);

    // The simulated call did change the settings: called directly, it leaks.
    const FpuState before = readFpuState();
    simfpu::changeCallersFpu();
    EXPECT_FALSE(readFpuState() == before);
    writeFpuState(before);
}

INSTANTIATE_TEST_SUITE_P(
    EachEntryPoint, VendorFpuChange,
    ::testing::Values(FpuCase{"COM_OpenPort", Connection::Usb}, FpuCase{"COM_SearchCOM", Connection::Usb},
                      FpuCase{"USB_OpenPort", Connection::Usb}, FpuCase{"USB_GetSAMID", Connection::Usb},
                      FpuCase{"USB_ReadCard", Connection::Usb}, FpuCase{"USB_ClosePort", Connection::Usb},
                      FpuCase{"GetTextInfo", Connection::Usb}, FpuCase{"GetBmp", Connection::Usb},
                      FpuCase{"COM_OpenPort", Connection::Com}, FpuCase{"COM_GetSAMID", Connection::Com},
                      FpuCase{"COM_ReadCard", Connection::Com}, FpuCase{"COM_ClosePort", Connection::Com},
                      FpuCase{"HID_OpenPort", Connection::Hid}, FpuCase{"HID_GetSAMStatus", Connection::Hid},
                      FpuCase{"HID_GetSAMID", Connection::Hid}, FpuCase{"HID_ReadCard", Connection::Hid},
                      FpuCase{"HID_ClosePort", Connection::Hid}),
    [](const ::testing::TestParamInfo<FpuCase>& info) {
        return std::string(info.param.entry) + "_" + connectionName(info.param.connection);
    });

}  // namespace
