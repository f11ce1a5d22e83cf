// log_file.cpp - appending, stamping and rolling the desk's log files.
#include "log_file.h"

#include <windows.h>

#include <cstdio>

namespace idcard {
namespace tray {

// Each call to write builds one stamped line, rolls the file if that line would not fit, then
// opens, appends and closes. No handle is kept between calls, so a rename needs nothing reopened.
// An empty path turns logging off.
LogFile::LogFile(std::wstring path, unsigned long long maxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {}

void LogFile::write(const std::string& line) {
    if (path_.empty()) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    std::string text = stamp;
    for (const char c : line) text += (c == '\r' || c == '\n') ? ' ' : c;
    text += "\r\n";

    // Held from the size check to the append: two threads rolling at once would replace the full
    // ".1" with the file just begun.
    std::lock_guard<std::mutex> lock(mutex_);
    WIN32_FILE_ATTRIBUTE_DATA facts;
    if (GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &facts)) {
        const unsigned long long size = (static_cast<unsigned long long>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
        // With the default limit, 1048500 bytes plus a line of 100 exceeds 1048576 and rolls; a
        // line that ends exactly on the limit still goes in.
        if (size + text.size() > maxBytes_) MoveFileExW(path_.c_str(), (path_ + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    const HANDLE file = CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace tray
}  // namespace idcard
