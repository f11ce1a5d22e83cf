// child_process.h - runs a program as a child process with its standard
// input, output and error on pipes, for the end-to-end tests of idcard.exe.
#ifndef IDCARD_TEST_CHILD_PROCESS_H
#define IDCARD_TEST_CHILD_PROCESS_H

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace idcardtest {

class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();  // ends a child still running and joins the readers
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `args` in `folder`. `environment` replaces or,
    // with an empty value, removes variables of this process's environment.
    bool start(const std::wstring& program, const std::vector<std::wstring>& args, const std::wstring& folder,
               const std::map<std::wstring, std::wstring>& environment);

    // Waits until standard output holds `text`, the child ended, or
    // `timeoutMs` passed; true when the text came.
    bool waitForOutput(const std::string& text, DWORD timeoutMs);
    // The same for standard error.
    bool waitForErrors(const std::string& text, DWORD timeoutMs);

    // Ends the child's standard input (it reads end of file).
    void closeInput();

    // Waits for the end; the exit code, or -1 (and the child is ended) after
    // `timeoutMs`.
    int wait(DWORD timeoutMs);

    std::string output();  // standard output so far, raw bytes
    std::string errors();  // standard error so far

private:
    struct Pipe;
    static DWORD WINAPI readPipe(LPVOID pipe);
    bool waitFor(Pipe* pipe, const std::string& text, DWORD timeoutMs);

    PROCESS_INFORMATION m_process;
    HANDLE m_input;  // our end of the child's standard input
    Pipe* m_out;
    Pipe* m_err;
};

}  // namespace idcardtest

#endif
