// log_file.cpp - the stamped line format of the log file and its writing
// through one handle kept open.
#include "log_file.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace qx {
namespace {

HANDLE g_hLogFile = INVALID_HANDLE_VALUE;
char g_szLogPath[MAX_PATH] = {};  // the name g_hLogFile was opened under, or failed to open
bool g_bOpenFailed = false;

void closeHandleOnly() {
    if (g_hLogFile != INVALID_HANDLE_VALUE) CloseHandle(g_hLogFile);
    g_hLogFile = INVALID_HANDLE_VALUE;
}

// Makes g_hLogFile the open handle of path; false when it cannot be opened.
bool openFor(const char* path, bool recheck) {
    const bool samePath = std::strncmp(path, g_szLogPath, sizeof g_szLogPath) == 0;
    if (samePath && g_hLogFile != INVALID_HANDLE_VALUE) {
        if (!recheck || GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
        closeHandleOnly();  // moved or deleted: start a new file under the name
    } else if (samePath && g_bOpenFailed && !recheck) {
        return false;
    } else if (!samePath) {
        closeHandleOnly();
        const std::size_t n = std::strlen(path);
        if (n >= sizeof g_szLogPath) return false;
        std::memcpy(g_szLogPath, path, n + 1);
    }
    // Append-only access: every write goes to the current end, so lines of
    // other processes writing the same file cannot overwrite these.
    g_hLogFile = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    g_bOpenFailed = g_hLogFile == INVALID_HANDLE_VALUE;
    return !g_bOpenFailed;
}

}  // namespace

bool appendLogLine(const char* path, int level, const char* text, std::size_t length, bool recheck) {
    if (path == nullptr || path[0] == '\0') return false;
    if (length >= kMaxLogText) length = kMaxLogText - 1;

    // Stamp, text and line end in one buffer and one WriteFile, so lines from
    // other processes appending to the same file cannot interleave inside.
    char line[64 + kMaxLogText + 2];
    SYSTEMTIME now;
    GetLocalTime(&now);
    const int n = std::snprintf(line, 64, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%d] ",
                                now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                                now.wSecond, now.wMilliseconds, level);
    if (n <= 0 || n >= 64) return false;
    std::size_t used = static_cast<std::size_t>(n);
    std::memcpy(line + used, text, length);
    used += length;
    line[used++] = '\r';
    line[used++] = '\n';

    if (!openFor(path, recheck)) return false;
    DWORD written = 0;
    if (!WriteFile(g_hLogFile, line, static_cast<DWORD>(used), &written, nullptr) || written != used) {
        // A broken handle (disk gone, file system error): the next line opens afresh.
        closeHandleOnly();
        return false;
    }
    return true;
}

void closeLogFile() {
    closeHandleOnly();
    g_szLogPath[0] = '\0';
    g_bOpenFailed = false;
}

}  // namespace qx
