// log_limiter.h - keeps one log line repeated at a high rate from filling the
// host's log. Pure: the caller passes the time (ms on a steady clock), so the
// rules can be tested with a made-up clock.
//
// A line (its level and its text) is written as it is as long as it comes at
// most kBound times within kWindowMs of its first copy; further copies in that
// window are counted, not written. When a window ends with copies counted,
// the line is flooding: from then on every copy is counted, until a second
// (counted from the window's end) in which it came no more than kBound times;
// then the next copy is written as it is again. A count is written as one
// line, "<line> (the same line N more times in M s)", at the next line written
// (the count first), at the first call of any kind after its window has ended
// or its flood is over, or at the flush (DeinitIdCard), whichever comes first;
// while a line floods, its count windows double in length up to kMaxWindowMs.
// The flush also starts every line afresh. So the first copy of a line is
// always written, no copy goes uncounted, and a line at a few copies a second
// (the polling worker's pace) is written as it is, a second at most after a
// flood of it has ended.
#ifndef RECOGN_LOG_LIMITER_H
#define RECOGN_LOG_LIMITER_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cardtext {

// A line to write: a count line, or a copy admitted.
struct LogText {
    int level;
    std::string text;
    bool operator==(const LogText& o) const { return level == o.level && text == o.text; }
};

class LogLimiter {
public:
    static constexpr unsigned kBound = 10;
    static constexpr std::uint64_t kWindowMs = 1000;
    static constexpr std::uint64_t kMaxWindowMs = 64000;
    // Lines tracked at once; a new line beyond them is written untracked.
    static constexpr std::size_t kMaxTracked = 4096;

    // One copy of a line at `now`. The count lines now due are appended to
    // `out`, then the copy itself when it is to be written; true when it is.
    bool admit(int level, const std::string& text, std::uint64_t now, std::vector<LogText>& out);

    // Appends every pending count, its window ended or not, and forgets
    // every line: the end of a user of the log (nothing may stay uncounted),
    // after which each line's next copy is written again.
    void flush(std::uint64_t now, std::vector<LogText>& out);

    std::size_t tracked() const { return m_lines.size(); }

private:
    struct Line {
        std::uint64_t windowStart = 0;  // the first window, then each count's
        std::uint64_t windowMs = kWindowMs;
        std::uint64_t copies = 0;       // copies in the first window
        bool flooding = false;          // every copy is counted
        std::uint64_t secondStart = 0;  // while flooding: the current second
        std::uint64_t secondCopies = 0; // and its copies
        std::uint64_t pending = 0;      // copies counted and not yet reported
        std::uint64_t pendingFirst = 0, pendingLast = 0;
    };
    typedef std::map<std::pair<int, std::string>, Line> Lines;

    // Ends the windows and floods that are over at `now` (true when the line
    // is still kept), with `all` reporting every pending count first.
    void settle(std::uint64_t now, bool all, std::vector<LogText>& out);
    bool settleLine(Lines::value_type& entry, std::uint64_t now, std::vector<LogText>& out);
    void report(Lines::value_type& entry, std::vector<LogText>& out);
    static std::uint64_t nextEnd(const Line& line);

    Lines m_lines;
    std::uint64_t m_pendingLines = 0;  // lines with a pending count
    std::uint64_t m_nextWindowEnd = UINT64_MAX;
};

// "<text> (the same line N more times in M s)".
std::string countedLineText(const std::string& text, std::uint64_t copies, std::uint64_t seconds);

}  // namespace cardtext

#endif
