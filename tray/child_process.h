// child_process.h - programs the tray runs without a console window (the
// service, "idcard doctor"), their standard output and error joined in one
// pipe that the tray reads.
#ifndef IDCARD_TRAY_CHILD_PROCESS_H
#define IDCARD_TRAY_CHILD_PROCESS_H

#include <windows.h>

#include <functional>
#include <string>

namespace idcard {
namespace tray {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `commandLine` (its program quoted first) in the program's
    // folder, with no window; false with GetLastError's code in *error.
    bool start(const std::wstring& program, const std::wstring& commandLine, DWORD* error);

    HANDLE process() const { return process_; }
    DWORD id() const { return id_; }
    // Calls `onLine` for each line of output (UTF-8 as the program wrote it,
    // without the line end) until the program and every program that holds
    // its output have ended.
    void readLines(const std::function<void(const std::string&)>& onLine);
    // The exit code once it has ended; STILL_ACTIVE while it runs.
    DWORD exitCode() const;

private:
    HANDLE process_ = nullptr;
    HANDLE output_ = nullptr;
    DWORD id_ = 0;
};

}  // namespace tray
}  // namespace idcard

#endif
