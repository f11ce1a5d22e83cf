// log_limiter.cpp - the counting rules of log_limiter.h.
#include "log_limiter.h"

#include <algorithm>

namespace cardtext {

std::string countedLineText(const std::string& text, std::uint64_t copies, std::uint64_t seconds) {
    return text + " (the same line " + std::to_string(copies) + " more times in " + std::to_string(seconds) + " s)";
}

void LogLimiter::report(const Lines::value_type& entry, std::vector<LogText>& out) {
    const Line& line = entry.second;
    // Whole seconds, rounded up: a burst within one second is "in 1 s".
    const std::uint64_t span = line.pendingLast - line.pendingFirst;
    const std::uint64_t seconds = std::max<std::uint64_t>(1, (span + 999) / 1000);
    out.push_back({entry.first.first, countedLineText(entry.first.second, line.pending, seconds)});
}

void LogLimiter::settle(std::uint64_t now, bool all, std::vector<LogText>& out) {
    if (all && m_pendingLines > 0) {
        for (Lines::value_type& entry : m_lines) {
            if (entry.second.pending == 0) continue;
            report(entry, out);
            entry.second.pending = 0;
        }
        m_pendingLines = 0;
    }
    if (now < m_nextWindowEnd) return;
    m_nextWindowEnd = UINT64_MAX;
    for (Lines::iterator it = m_lines.begin(); it != m_lines.end();) {
        Line& line = it->second;
        bool keep = true;
        // Windows follow each other: one that ended before `now` with no copy
        // in it (none came, or this call would have come earlier) ends the flood.
        while (keep && now - line.windowStart >= line.windowMs) {
            if (line.pending > 0) {
                report(*it, out);
                line.pending = 0;
                --m_pendingLines;
            }
            // Above the bound on average over the window: it goes on counting,
            // in a longer window; else the next copy starts afresh.
            keep = line.copies > kBound * (line.windowMs / kWindowMs);
            if (keep) {
                line.flooding = true;
                line.windowStart += line.windowMs;
                line.windowMs = std::min(line.windowMs * 2, kMaxWindowMs);
                line.copies = 0;
            }
        }
        if (!keep) {
            it = m_lines.erase(it);
            continue;
        }
        m_nextWindowEnd = std::min(m_nextWindowEnd, line.windowStart + line.windowMs);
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
            fresh.written = 1;
            fresh.copies = 1;
            m_lines.emplace(std::make_pair(level, text), fresh);
            m_nextWindowEnd = std::min(m_nextWindowEnd, now + kWindowMs);
        }
        settle(now, true, out);
        out.push_back({level, text});
        return true;
    }
    Line& line = it->second;
    ++line.copies;
    if (!line.flooding && line.written < kBound) {
        ++line.written;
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
