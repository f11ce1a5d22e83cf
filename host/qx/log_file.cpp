// log_file.cpp - the stamped line format of the log file and its writing.
#include "log_file.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace qx {

bool appendLogLine(const char* path, int level, const char* text, std::size_t length) {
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

    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, line, static_cast<DWORD>(used), &written, nullptr);
    CloseHandle(file);
    return ok && written == used;
}

}  // namespace qx
