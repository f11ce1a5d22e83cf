// log_line.cpp - the process's one log limiter in front of qxWriteInfo.
#include "log_line.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "log_limiter.h"

namespace {

SRWLOCK g_limiterLock = SRWLOCK_INIT;
cardtext::LogLimiter g_limiter;

class LimiterHold {
public:
    LimiterHold() { AcquireSRWLockExclusive(&g_limiterLock); }
    ~LimiterHold() { ReleaseSRWLockExclusive(&g_limiterLock); }
    LimiterHold(const LimiterHold&) = delete;
    LimiterHold& operator=(const LimiterHold&) = delete;
};

// Count lines as text: they may hold a '%' of a path.
void writeCounts(const std::vector<cardtext::LogText>& lines, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) qxWriteInfo(lines[i].level, "%s", lines[i].text.c_str());
}

}  // namespace

bool logLineAdmitted(int level, const char* format, ...) {
    if (!format) return true;
    std::vector<cardtext::LogText> out;
    bool admitted = true;
    try {
        char buffer[512];
        va_list args, again;
        va_start(args, format);
        va_copy(again, args);
        const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        std::string text;
        if (n >= static_cast<int>(sizeof buffer)) {
            text.resize(static_cast<std::size_t>(n) + 1);
            std::vsnprintf(&text[0], text.size(), format, again);
            text.resize(static_cast<std::size_t>(n));
        } else if (n >= 0) {
            text.assign(buffer, static_cast<std::size_t>(n));
        }
        va_end(again);
        if (n < 0) return true;
        LimiterHold hold;
        admitted = g_limiter.admit(level, text, GetTickCount64(), out);
    } catch (...) {
        return true;  // out of memory: the line as it is, uncounted
    }
    // The copy admitted comes last; the caller writes it with its own format.
    writeCounts(out, admitted ? out.size() - 1 : out.size());
    return admitted;
}

void flushLogCounts() {
    std::vector<cardtext::LogText> out;
    try {
        LimiterHold hold;
        g_limiter.flush(GetTickCount64(), out);
    } catch (...) {
        return;
    }
    writeCounts(out, out.size());
}
