// child_process.cpp - child process with piped standard streams.
#include "child_process.h"

#include <cwctype>

namespace idcardtest {

// One output pipe and the thread that drains it into `data`, so a child
// that writes a lot never blocks on a full pipe.
struct ChildProcess::Pipe {
    HANDLE read = nullptr;
    HANDLE thread = nullptr;
    // Guards `data` alone, which the reader thread appends to while other threads copy it.
    CRITICAL_SECTION lock;
    std::string data;
    Pipe() { InitializeCriticalSection(&lock); }
    // The thread uses the handle, the lock and the data, so it must have ended before they go. It
    // ends when the last write end of the pipe is closed, which is why ~ChildProcess stops the
    // child before it deletes the pipes.
    ~Pipe() {
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        if (read) CloseHandle(read);
        DeleteCriticalSection(&lock);
    }
    std::string copy() {
        EnterCriticalSection(&lock);
        std::string out = data;
        LeaveCriticalSection(&lock);
        return out;
    }
};

namespace {

// Windows ignores case in variable names, so "Path" and "PATH" must meet under one key. Only the
// key is changed; the entry keeps its own spelling.
std::wstring upper(std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

// This process's environment with `changes` applied, as a block for
// CreateProcessW (NAME=value\0 ... \0\0).
std::wstring environmentBlock(const std::map<std::wstring, std::wstring>& changes) {
    // The map also gives the order: CreateProcessW expects the block sorted by name without regard
    // to case.
    std::map<std::wstring, std::wstring> byName;  // key: upper-case name, value: "NAME=value"
    if (LPWCH strings = GetEnvironmentStringsW()) {
        for (const wchar_t* p = strings; *p; p += wcslen(p) + 1) {
            const std::wstring entry = p;
            // With "=C:=C:\work" the search from index 1 finds the sign at index 3, so the name is
            // "=C:" and not empty.
            const size_t eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
            if (eq == std::wstring::npos) continue;
            byName[upper(entry.substr(0, eq))] = entry;
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const auto& change : changes) {
        // An empty value removes the variable from the child's environment instead of setting it
        // to nothing.
        if (change.second.empty()) byName.erase(upper(change.first));
        else byName[upper(change.first)] = change.first + L"=" + change.second;
    }
    std::wstring block;
    for (const auto& entry : byName) block += entry.second + L'\0';
    return block + L'\0';
}

// An empty argument becomes "" so that it keeps its place on the command line. An argument such as
// say "hi" becomes "say \"hi\"".
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

}  // namespace

// A null hProcess stands for "no child", which wait() and the destructor test. The pipes exist
// from here on, so output() and errors() can be called before start().
ChildProcess::ChildProcess() : m_process(), m_input(nullptr), m_out(new Pipe), m_err(new Pipe) {}

ChildProcess::~ChildProcess() {
    if (m_process.hProcess) {
        // TerminateProcess returns before the process is gone, so the wait below is needed in this
        // case too.
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_process.hProcess, 99);
        WaitForSingleObject(m_process.hProcess, INFINITE);
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
    }
    closeInput();
    delete m_out;
    delete m_err;
}

DWORD WINAPI ChildProcess::readPipe(LPVOID param) {
    Pipe* pipe = static_cast<Pipe*>(param);
    char buffer[4096];
    DWORD got = 0;
    // The read blocks outside the lock, so copy() is never held up by a silent child. ReadFile
    // fails once all write ends are closed, and that ends the thread.
    while (ReadFile(pipe->read, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        EnterCriticalSection(&pipe->lock);
        pipe->data.append(buffer, got);
        LeaveCriticalSection(&pipe->lock);
    }
    return 0;
}

bool ChildProcess::start(const std::wstring& program, const std::vector<std::wstring>& args,
                         const std::wstring& folder, const std::map<std::wstring, std::wstring>& environment) {
    // Makes both ends of each pipe inheritable; the ends kept here lose that again below.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inRead = nullptr, outWrite = nullptr, errWrite = nullptr;
    if (!CreatePipe(&inRead, &m_input, &inherit, 0) || !CreatePipe(&m_out->read, &outWrite, &inherit, 0) ||
        !CreatePipe(&m_err->read, &errWrite, &inherit, 0))
        return false;
    // Our ends stay in this process only.
    SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(m_out->read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(m_err->read, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = quoted(program);
    for (const std::wstring& arg : args) commandLine += L" " + quoted(arg);
    std::wstring block = environmentBlock(environment);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant one.
    const BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, &block[0], folder.c_str(),
                                        &startup, &m_process);
    // The child holds its own copies; ours must go so the pipes can end.
    CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (!started) {
        // Back to null handles, so that wait() returns -1 and the destructor has no process to
        // end.
        m_process = PROCESS_INFORMATION();
        return false;
    }
    m_out->thread = CreateThread(nullptr, 0, readPipe, m_out, 0, nullptr);
    m_err->thread = CreateThread(nullptr, 0, readPipe, m_err, 0, nullptr);
    return m_out->thread && m_err->thread;
}

bool ChildProcess::waitForOutput(const std::string& text, DWORD timeoutMs) { return waitFor(m_out, text, timeoutMs); }

bool ChildProcess::waitForErrors(const std::string& text, DWORD timeoutMs) { return waitFor(m_err, text, timeoutMs); }

// Searches everything received since the start, so text that came before the call is found at
// once. The text is looked for before the time is checked, so a timeout of 0 still makes one
// attempt.
bool ChildProcess::waitFor(Pipe* pipe, const std::string& text, DWORD timeoutMs) {
    const DWORD begin = GetTickCount();
    for (;;) {
        if (pipe->copy().find(text) != std::string::npos) return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        if (GetTickCount() - begin >= timeoutMs) return false;
        // The 50 ms wait is also the pause between two searches, cut short when the child ends.
        if (WaitForSingleObject(m_process.hProcess, 50) == WAIT_OBJECT_0) {
            // Ended: its last output may still be in the pipe.
            WaitForSingleObject(pipe->thread, 5000);
            return pipe->copy().find(text) != std::string::npos;
        }
    }
}

// This is the only write end of the child's input once start() has succeeded, so closing it gives
// the child end of file. A second call does nothing.
void ChildProcess::closeInput() {
    if (m_input) {
        CloseHandle(m_input);
        m_input = nullptr;
    }
}

// Returns the child's exit code, or -1 if none was started or the time ran out. A child that is
// too slow is ended with code 99, but the caller still gets -1.
int ChildProcess::wait(DWORD timeoutMs) {
    if (!m_process.hProcess) return -1;
    int result = -1;
    if (WaitForSingleObject(m_process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(m_process.hProcess, &code);
        result = static_cast<int>(code);
    } else {
        TerminateProcess(m_process.hProcess, 99);
        WaitForSingleObject(m_process.hProcess, INFINITE);
    }
    // All output is in once the pipes are closed by the child's end.
    WaitForSingleObject(m_out->thread, 5000);
    WaitForSingleObject(m_err->thread, 5000);
    return result;
}

// A snapshot of what has arrived so far, which may be taken while the child runs.
std::string ChildProcess::output() { return m_out->copy(); }
std::string ChildProcess::errors() { return m_err->copy(); }

}  // namespace idcardtest
