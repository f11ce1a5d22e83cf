// child_process.cpp - CreateProcessW with an inheritable pipe.
//
// Handles are inherited by every process started while they are
// inheritable, so the pipe is made and the process started under one lock:
// no other child of the tray can take this one's pipe with it (which would
// keep the pipe open after this child ends).
#include "child_process.h"

#include <mutex>
#include <vector>

namespace idcard {
namespace tray {
namespace {

std::mutex& startLock() {
    static std::mutex lock;
    return lock;
}

std::wstring folderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (output_) CloseHandle(output_);
    if (process_) CloseHandle(process_);
}

bool ChildProcess::start(const std::wstring& program, const std::wstring& commandLine, DWORD* error) {
    std::lock_guard<std::mutex> lock(startLock());
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        *error = GetLastError();
        return false;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                     OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION info = {};
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    const std::wstring folder = folderOf(program);
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                        folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    const DWORD startError = GetLastError();
    CloseHandle(writeEnd);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (!started) {
        CloseHandle(readEnd);
        *error = startError;
        return false;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
    output_ = readEnd;
    return true;
}

void ChildProcess::readLines(const std::function<void(const std::string&)>& onLine) {
    if (!output_) return;
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(output_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string text = pending.substr(0, end);
            if (!text.empty() && text.back() == '\r') text.pop_back();
            onLine(text);
            pending.erase(0, end + 1);
        }
        // A line without an end that grows past any the service writes is
        // passed on in parts rather than held without bound.
        if (pending.size() > 16384) {
            onLine(pending);
            pending.clear();
        }
    }
    if (!pending.empty()) onLine(pending);
}

DWORD ChildProcess::exitCode() const {
    DWORD code = STILL_ACTIVE;
    if (process_) GetExitCodeProcess(process_, &code);
    return code;
}

}  // namespace tray
}  // namespace idcard
