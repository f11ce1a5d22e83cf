// log_file.h - a log file the desk program appends lines to, each with the
// local time in front; at 1 MiB the file becomes "<name>.1" (replacing the
// one before) and a new one is begun, so the log never grows past 2 MiB.
// Opened for each line and shared, so that other programs (the settings
// page) read it while it is written. Safe to use from several threads.
#ifndef IDCARD_TRAY_LOG_FILE_H
#define IDCARD_TRAY_LOG_FILE_H

#include <mutex>
#include <string>

namespace idcard {
namespace tray {

class LogFile {
public:
    explicit LogFile(std::wstring path, unsigned long long maxBytes = 1u << 20);

    // One line (UTF-8, without its line end); a line end inside it is
    // written as a blank, so that one call is one line.
    void write(const std::string& line);
    const std::wstring& path() const { return path_; }

private:
    const std::wstring path_;
    const unsigned long long maxBytes_;
    std::mutex mutex_;
};

}  // namespace tray
}  // namespace idcard

#endif
