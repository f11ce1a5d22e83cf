// log_limiter_test.cpp - the log limiter's counting rules, on a made-up
// clock: what is written as it is, what is counted, when the counts are
// written, and that every copy is either written or counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "log_limiter.h"

using cardtext::LogLimiter;
using cardtext::LogText;

namespace cardtext {
void PrintTo(const LogText& line, std::ostream* os) { *os << line.level << " \"" << line.text << "\""; }
}  // namespace cardtext

namespace {

const char kOpen[] = "(QXIdCardImpl::readUSBdata) USB open failed";
const char kLost[] = "(QXIdCardImpl::findReader) reader lost on usb port, searching again";

// One call to the limiter: a copy of a line at a time, or the flush.
struct Call {
    std::uint64_t at;
    const char* text;  // null: flush
    int level;
};

// `n` copies of `text`, one every `stepMs` from `from`.
std::vector<Call> copies(const char* text, int n, std::uint64_t from, std::uint64_t stepMs, int level = 2) {
    std::vector<Call> calls;
    for (int i = 0; i < n; ++i) calls.push_back({from + static_cast<std::uint64_t>(i) * stepMs, text, level});
    return calls;
}
std::vector<Call> flushAt(std::uint64_t at) { return {{at, nullptr, 0}}; }
std::vector<LogText> lines(const std::string& text, int n, int level = 2) {
    return std::vector<LogText>(static_cast<std::size_t>(n), LogText{level, text});
}
std::vector<LogText> count(const std::string& text, const std::string& copiesAndSeconds, int level = 2) {
    return {{level, text + " (the same line " + copiesAndSeconds + " s)"}};
}
template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What reaches the log, in order.
std::vector<LogText> run(LogLimiter& limiter, const std::vector<Call>& calls) {
    std::vector<LogText> out;
    for (const Call& c : calls) {
        if (c.text) {
            const std::size_t before = out.size();
            const bool written = limiter.admit(c.level, c.text, c.at, out);
            EXPECT_EQ(written, out.size() > before && out.back() == (LogText{c.level, c.text})) << "at " << c.at;
        } else {
            limiter.flush(c.at, out);
        }
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<Call> calls;
    std::vector<LogText> written;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    // The polling worker's pace, a line a pass every 500 ms: all written.
    {"WorkersPace", copies(kOpen, 200, 0, 500), lines(kOpen, 200)},
    // Ten within each second: all written.
    {"TenASecond", copies(kOpen, 30, 0, 100), lines(kOpen, 30)},
    // 25 within a second: ten, and the line coming again long after writes
    // the count (first) and is written itself.
    {"CountWrittenWhenTheLineComesAgain", copies(kOpen, 25, 0, 10) + copies(kOpen, 1, 5000, 1),
     lines(kOpen, 10) + count(kOpen, "15 more times in 1") + lines(kOpen, 1)},
    // Another line written takes the pending count out before it.
    {"CountWrittenBeforeAnotherLine", copies(kOpen, 13, 0, 10) + copies(kLost, 1, 200, 1),
     lines(kOpen, 10) + count(kOpen, "3 more times in 1") + lines(kLost, 1)},
    // A call of any kind after the window: its due count first.
    // A call of any kind after a window, a copy counted too: the window's
    // count first.
    {"CountWrittenAtTheNextCallAfterTheWindow",
     copies(kOpen, 12, 0, 1) + copies(kLost, 11, 20, 1) + copies(kOpen, 1, 40, 1) + copies(kLost, 1, 1005, 1) +
         flushAt(1010),
     lines(kOpen, 10) + count(kOpen, "2 more times in 1") + lines(kLost, 10) + count(kOpen, "1 more times in 1") +
         count(kLost, "2 more times in 1")},
    // The end of the log's user: the count, though its window is still open;
    // after it the line starts afresh.
    {"CountWrittenAtTheFlush", copies(kOpen, 12, 0, 1) + flushAt(20) + copies(kOpen, 10, 30, 1),
     lines(kOpen, 10) + count(kOpen, "2 more times in 1") + lines(kOpen, 10)},
    // The same text at another level is another line.
    {"LevelsAreApart", copies(kOpen, 10, 0, 1, 2) + copies(kOpen, 10, 20, 1, 4),
     lines(kOpen, 10, 2) + lines(kOpen, 10, 4)},
    // A copy every millisecond for 12 s: ten, then one count per window, the
    // windows doubling (1, 2, 4, 8 s), each count with the seconds it spans.
    {"AFloodIsCountedInLongerWindows", copies(kOpen, 12000, 0, 1) + flushAt(20000),
     lines(kOpen, 10) + count(kOpen, "990 more times in 1") + count(kOpen, "2000 more times in 2") +
         count(kOpen, "4000 more times in 4") + count(kOpen, "5000 more times in 5")},
    // After a flood, a line at the worker's pace is written as it is again
    // once a second has gone by with no more than ten copies.
    {"AfterAFloodThePaceIsWrittenAgain", copies(kOpen, 100, 0, 1) + copies(kOpen, 17, 2000, 500),
     lines(kOpen, 10) + count(kOpen, "90 more times in 1") + lines(kOpen, 17)},
    // A flood that slows to the worker's pace with no pause: the first slow
    // second is still counted (with the flood's last second, in one count),
    // then every copy is written.
    {"AFloodThatSlowsDown", copies(kOpen, 2000, 0, 1) + copies(kOpen, 10, 2000, 500),
     lines(kOpen, 10) + count(kOpen, "990 more times in 1") + count(kOpen, "1002 more times in 2") + lines(kOpen, 8)},
};

class Limiter : public ::testing::TestWithParam<Case> {};

TEST_P(Limiter, WritesWhatTheRulesSay) {
    LogLimiter limiter;
    EXPECT_EQ(run(limiter, GetParam().calls), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Cases, Limiter, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Whatever comes, each line's first copy is written, and the copies written
// and counted add up to the copies that came, exactly.
TEST(Limiter, NoCopyIsLostOrCountedTwice) {
    const char* const texts[] = {kOpen, kLost, "(tag) a", "(tag) b"};
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        LogLimiter limiter;
        std::vector<LogText> out;
        std::map<std::string, std::uint64_t> came, accounted;
        std::map<std::string, bool> seen;
        std::uint64_t now = 0;
        for (int i = 0; i < 20000; ++i) {
            // Mostly bursts, now and then a pause of up to a few seconds.
            now += random() % 500 == 0 ? random() % 5000 : random() % 3;
            const std::string text = texts[random() % 4];
            const bool first = !seen[text];
            seen[text] = true;
            ++came[text];
            const bool written = limiter.admit(2, text, now, out);
            if (first) {
                EXPECT_TRUE(written) << "the first copy of " << text;
            }
            if (random() % 5000 == 0) limiter.flush(now, out);
        }
        limiter.flush(now, out);
        for (const LogText& line : out) {
            for (const char* text : texts) {
                const std::string prefix = std::string(text) + " (the same line ";
                if (line.text == text) ++accounted[text];
                else if (line.text.rfind(prefix, 0) == 0)
                    accounted[text] += std::stoull(line.text.substr(prefix.size()));
            }
        }
        EXPECT_EQ(accounted, came);
        EXPECT_LT(out.size(), 20000u / 5) << "the bursts were not counted";
    }
}

// Lines that are not repeated are kept track of only for their window, and
// never more than kMaxTracked at once; every one of them is written.
TEST(Limiter, KeepsTrackOfFewLines) {
    LogLimiter limiter;
    std::vector<LogText> out;
    const std::size_t many = LogLimiter::kMaxTracked + 1000;
    for (std::size_t i = 0; i < many; ++i) EXPECT_TRUE(limiter.admit(4, "(tag) line " + std::to_string(i), 0, out));
    EXPECT_EQ(out.size(), many);
    EXPECT_LE(limiter.tracked(), LogLimiter::kMaxTracked);
    limiter.admit(4, "(tag) later", LogLimiter::kWindowMs, out);
    EXPECT_EQ(limiter.tracked(), 1u);
}

}  // namespace
