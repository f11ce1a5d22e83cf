// log_limiter.cpp - the counting rules of log_limiter.h.
#include "log_limiter.h"

#include <algorithm>

namespace cardtext {

std::string countedLineText(const std::string& text, std::uint64_t copies, std::uint64_t seconds) {
    return text + " (the same line " + std::to_string(copies) + " more times in " + std::to_string(seconds) + " s)";
}

void LogLimiter::report(Lines::value_type& entry, std::vector<LogText>& out) {
    Line& line = entry.second;
    if (line.pending == 0) return;
    // Whole seconds, rounded up: a burst within one second is "in 1 s".
    const std::uint64_t span = line.pendingLast - line.pendingFirst;
    const std::uint64_t seconds = std::max<std::uint64_t>(1, (span + 999) / 1000);
    out.push_back({entry.first.first, countedLineText(entry.first.second, line.pending, seconds)});
    line.pending = 0;
    --m_pendingLines;
}

std::uint64_t LogLimiter::nextEnd(const Line& line) {
    const std::uint64_t window = line.windowStart + line.windowMs;
    return line.flooding ? std::min(window, line.secondStart + kWindowMs) : window;
}

bool LogLimiter::settleLine(Lines::value_type& entry, std::uint64_t now, std::vector<LogText>& out) {
    Line& line = entry.second;
    if (!line.flooding) {
        if (now - line.windowStart < line.windowMs) return true;
        // Over the bound in its first window: it floods from the window's end.
        if (line.copies <= kBound) return false;
        report(entry, out);
        line.flooding = true;
        line.windowStart += line.windowMs;
        line.windowMs = 2 * kWindowMs;
        line.secondStart = line.windowStart;
        line.secondCopies = 0;
    }
    // The seconds follow each other: one that ended before `now` with no
    // copy in it (none came, or this call would have come earlier) ends it.
    while (now - line.secondStart >= kWindowMs) {
        if (line.secondCopies <= kBound) {
            report(entry, out);
            return false;
        }
        line.secondStart += kWindowMs;
        line.secondCopies = 0;
    }
    while (now - line.windowStart >= line.windowMs) {
        report(entry, out);
        line.windowStart += line.windowMs;
        line.windowMs = std::min(line.windowMs * 2, kMaxWindowMs);
    }
    return true;
}

void LogLimiter::settle(std::uint64_t now, bool all, std::vector<LogText>& out) {
    if (all && m_pendingLines > 0) {
        for (Lines::value_type& entry : m_lines) report(entry, out);
    }
    if (now < m_nextWindowEnd) return;
    m_nextWindowEnd = UINT64_MAX;
    for (Lines::iterator it = m_lines.begin(); it != m_lines.end();) {
        if (!settleLine(*it, now, out)) {
            it = m_lines.erase(it);
            continue;
        }
        m_nextWindowEnd = std::min(m_nextWindowEnd, nextEnd(it->second));
        ++it;
    }
}

bool LogLimiter::admit(int level, const std::string& text, std::uint64_t now, std::vector<LogText>& out) {
    settle(now, false, out);
    Lines::iterator it = m_lines.find(std::make_pair(level, text));
    if (it == m_lines.end()) {
        if (m_lines.size() < kMaxTracked) {
            Line fresh;
            fresh.windowStart = now;
            fresh.copies = 1;
            m_lines.emplace(std::make_pair(level, text), fresh);
            m_nextWindowEnd = std::min(m_nextWindowEnd, now + kWindowMs);
        }
        settle(now, true, out);
        out.push_back({level, text});
        return true;
    }
    Line& line = it->second;
    if (line.flooding) {
        ++line.secondCopies;
    } else if (++line.copies <= kBound) {
        settle(now, true, out);
        out.push_back({level, text});
        return true;
    }
    if (line.pending == 0) {
        line.pendingFirst = now;
        ++m_pendingLines;
    }
    ++line.pending;
    line.pendingLast = now;
    return false;
}

void LogLimiter::flush(std::uint64_t now, std::vector<LogText>& out) {
    settle(now, false, out);
    settle(now, true, out);
    m_lines.clear();
    m_nextWindowEnd = UINT64_MAX;
}

}  // namespace cardtext
