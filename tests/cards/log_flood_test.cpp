// log_flood_test.cpp - a host that calls the library far faster than the
// worker does cannot fill its log: a line repeated more than ten times within
// a second is counted and written as a count, every copy is accounted for
// exactly (written, or in a count written by DeinitIdCard at the latest), the
// first copy of every line is there, and at the worker's own pace every line
// stays as it is.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "card_helpers.h"
#include "gbk.h"

using namespace cardtest;

namespace {

const unsigned kBound = 10;  // copies of one line written within a second

// The lines a run wrote, taken from the capture after every call, so that
// the test knows which call wrote what.
class Written {
public:
    // Takes what the last call wrote; the lines of `text` among them.
    std::size_t take(const std::string& text) {
        std::size_t n = 0;
        for (const LogLine& line : testsupport::takeQxLog()) {
            if (line.text == text) ++n;
            m_lines.push_back(line);
        }
        return n;
    }
    // Copies of `text` written as they are, and copies in count lines.
    std::uint64_t copies(const std::string& text) const {
        std::uint64_t n = 0;
        const std::string counted = text + " (the same line ";
        for (const LogLine& line : m_lines) {
            if (line.text == text) ++n;
            else if (line.text.rfind(counted, 0) == 0) n += std::stoull(line.text.substr(counted.size()));
        }
        return n;
    }
    std::size_t asWritten(const std::string& text) const {
        std::size_t n = 0;
        for (const LogLine& line : m_lines) n += line.text == text;
        return n;
    }
    std::size_t counts() const {
        std::size_t n = 0;
        for (const LogLine& line : m_lines) n += line.text.find(" (the same line ") != std::string::npos;
        return n;
    }
    std::size_t size() const { return m_lines.size(); }

private:
    std::vector<LogLine> m_lines;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A host that calls ReadIdCard in a tight loop for 10 s with the reader gone:
// every pass fails at the open until the reader counts as lost (2 s), then
// the passes only look for it now and then, silently.
TEST(LogFlood, ATightReadLoopWithNoReader) {
    Session s;
    ASSERT_TRUE(s.initialised());
    testsupport::takeQxLog();
    s.reader().unplug();
    // "USB打开端口失败"
    const std::string openFailed =
        "(QXIdCardImpl::readUSBdata) USB" + testsupport::gbk(L"\x6253\x5f00\x7aef\x53e3\x5931\x8d25");
    const std::string lost = "(QXIdCardImpl::findReader) reader lost on usb port, searching again";

    Written written;
    std::uint64_t calls = 0, callsUntilLost = 0;
    double secondsUntilLost = 0;
    const auto start = std::chrono::steady_clock::now();
    while (secondsSince(start) < 10) {
        EXPECT_EQ(s.api.ReadIdCard(), -1);
        ++calls;
        const std::size_t copiesNow = written.take(openFailed);
        if (calls == 1) {
            EXPECT_EQ(copiesNow, 1u) << "the first failure is not in the log";
        }
        if (callsUntilLost == 0 && written.asWritten(lost) > 0) {
            callsUntilLost = calls;
            secondsUntilLost = secondsSince(start);
        }
    }
    ASSERT_GT(callsUntilLost, 0u) << "the reader was never lost";
    ASSERT_EQ(s.api.DeinitIdCard(), 0);  // writes the counts still pending
    written.take(openFailed);

    // Every pass up to the loss opened and failed: one copy each, exactly.
    EXPECT_EQ(written.copies(openFailed), callsUntilLost);
    EXPECT_EQ(written.asWritten(lost), 1u);
    EXPECT_LE(written.asWritten(openFailed), kBound * (1 + static_cast<std::size_t>(secondsUntilLost)));
    std::printf("%llu calls in 10 s, %llu of them before the reader was lost (%.1f s): %zu lines written, %zu of them "
                "counts\n",
                static_cast<unsigned long long>(calls), static_cast<unsigned long long>(callsUntilLost),
                secondsUntilLost, written.size(), written.counts());
}

// GetIdCardPhoto failing in a loop, for each way it fails with one line.
struct PhotoFailure {
    const char* name;
    // Makes every GetIdCardPhoto fail; the line each failure writes.
    std::function<std::string(Session&)> arrange;
};
void PrintTo(const PhotoFailure& c, std::ostream* os) { *os << c.name; }

const PhotoFailure kPhotoFailures[] = {
    {"NoPhotoYet",
     [](Session& s) {
         return "(QXIdCardImpl::IdCardGetPhoto)id card image not exist! " + s.scenario().tempPath("zp.bmp");
     }},
    {"ReplacedByAnotherProcess",
     [](Session& s) {
         // The file holds another card's photo: the one read before.
         s.place(testsupport::residentRecord(), 1);
         EXPECT_EQ(s.api.ReadIdCard(), 0);
         const std::string earlier = s.scenario().readTemp("zp.bmp");
         s.place(testsupport::residentRecord(), 2);
         EXPECT_EQ(s.api.ReadIdCard(), 0);
         EXPECT_TRUE(testsupport::writeFile(s.scenario().tempPath("zp.bmp"), earlier));
         return "(QXIdCardImpl::IdCardGetPhoto) idcard image is not the current card's " +
                s.scenario().tempPath("zp.bmp");
     }},
};

class PhotoFailingInALoop : public ::testing::TestWithParam<PhotoFailure> {};

TEST_P(PhotoFailingInALoop, EveryFailureIsCountedExactly) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const std::string line = GetParam().arrange(s);
    testsupport::takeQxLog();
    Written written;
    const std::uint64_t kCalls = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < kCalls; ++i) {
        ASSERT_EQ(s.api.GetIdCardPhoto(), nullptr);
        const std::size_t copiesNow = written.take(line);
        if (i == 0) {
            EXPECT_EQ(copiesNow, 1u) << "the first failure is not in the log";
        }
    }
    const double seconds = secondsSince(start);
    ASSERT_EQ(s.api.DeinitIdCard(), 0);
    written.take(line);
    EXPECT_EQ(written.copies(line), kCalls);
    EXPECT_LE(written.asWritten(line), kBound * (1 + static_cast<std::size_t>(seconds)));
    std::printf("%llu failed calls in %.1f s: %zu lines written, %zu of them counts\n",
                static_cast<unsigned long long>(kCalls), seconds, written.size(), written.counts());
}

INSTANTIATE_TEST_SUITE_P(Cases, PhotoFailingInALoop, ::testing::ValuesIn(kPhotoFailures),
                         [](const ::testing::TestParamInfo<PhotoFailure>& info) {
                             return std::string(info.param.name);
                         });

// The worker's own pace, a pass every 500 ms with no card on the reader: each
// pass writes its line as it is, and nothing is counted.
TEST(LogFlood, AtTheWorkersPaceEveryLineIsWritten) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const LogLine noCard =
        tagged(2, "QXIdCardImpl::readUSBdata", "USB" + testsupport::gbk(L"\x8bfb\x5361\x5931\x8d25"));  // 读卡失败
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 8));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(s.log.count(noCard), static_cast<std::size_t>(s.vendorCalls("USB_ReadCard")));
    EXPECT_TRUE(s.log.containing(" (the same line ").empty());
}

}  // namespace
