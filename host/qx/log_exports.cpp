// log_exports.cpp - qxWriteInfo and qxTakeLog: format a line, keep it in the
// capture, and append it to the log file when the level filter lets it pass.
#define QX_BUILDING_DLL
#include "qx_api.h"
#include "qx_capture.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "log_capture.h"
#include "log_file.h"
#include "log_settings.h"
#include "qx_module.h"

namespace {

constexpr DWORD kRecheckMs = 1000;

// Formats into buffer, always zero-terminated and cut to its size. A line
// break inside the text would split one record into two, so CR and LF
// become spaces; GBK never uses those bytes inside a character.
std::size_t formatText(char (&buffer)[qx::kMaxLogText], const char* format, va_list args) {
    buffer[0] = '\0';
    if (format == nullptr) return 0;
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) {
        // A format the runtime rejects: keep the format itself, so the line
        // is still seen.
        std::snprintf(buffer, sizeof buffer, "%s", format);
    }
    buffer[sizeof buffer - 1] = '\0';
    const std::size_t length = std::strlen(buffer);
    for (std::size_t i = 0; i < length; ++i) {
        if (buffer[i] == '\r' || buffer[i] == '\n') buffer[i] = ' ';
    }
    return length;
}

// True at most once a second: then qx.ini's time stamp and the log file's
// presence under its name are looked at again. The caller holds logLock().
bool recheckDue() {
    static bool s_bStarted = false;
    static DWORD s_dwLast = 0;
    const DWORD now = GetTickCount();
    if (s_bStarted && now - s_dwLast < kRecheckMs) return false;
    s_bStarted = true;
    s_dwLast = now;
    return true;
}

}  // namespace

extern "C" int __cdecl qxWriteInfo(int level, const char* format, ...) {
    char text[qx::kMaxLogText];
    va_list args;
    va_start(args, format);
    const std::size_t length = formatText(text, format, args);
    va_end(args);

    // One lock over settings, capture and file: the file shows lines in the
    // order the capture does, and no two threads' lines mix.
    qx::ScopedLock lock(qx::logLock());
    const bool recheck = recheckDue();
    qx::LogSettings settings;
    qx::currentLogSettings(settings, recheck);
    try {
        qx::logCapture().add(level, text, length);
    } catch (...) {
        // Out of memory: the file still gets the line.
    }
    if (settings.file[0] == '\0') {
        qx::closeLogFile();
    } else if (level <= settings.level) {
        qx::appendLogLine(settings.file, level, text, length, recheck);
    }
    return static_cast<int>(length);
}

extern "C" int __cdecl qxTakeLog(char* buffer, int size) {
    qx::ScopedLock lock(qx::logLock());
    return qx::logCapture().take(buffer, size);
}
