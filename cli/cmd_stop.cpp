// cmd_stop.cpp - "idcard stop [--folder DIR]": this user's service asked to
// stop (POST /v1/stop with the user's token, only on the port that the
// user's own port file names: the token never goes to a port another user's
// service or another program may hold; without a port file no service of
// this user listens, and nothing is sent), and with --folder every other
// program running from DIR ended too: first asked (WM_CLOSE to its windows,
// so the tray removes its icon and does not start the service again), then,
// after a while, ended. An installer runs it before it replaces or removes
// the files; it ends only this user's programs (another user's cannot be
// opened) and never itself.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "console_out.h"
#include "exit_codes.h"
#include "file_text.h"
#include "serve/port_file.h"
#include "serve/token_file.h"
#include "text_win.h"

namespace idcard {
namespace {

// The token file's token, "" when there is none.
std::string readToken(const std::wstring& path) {
    std::string text;
    if (path.empty() || !readFileText(path, 256, &text)) return std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// The status code of POST /v1/stop on 127.0.0.1:port, 0 when nothing
// answers within a second or the answer is not HTTP.
int postStop(unsigned port, const std::string& token) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return 0;
    DWORD timeout = 1000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int status = 0;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "POST /v1/stop HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nAuthorization: Bearer " + token +
                                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        char answer[64] = {};
        if (send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size())) {
            const int got = recv(s, answer, sizeof answer - 1, 0);
            if (got > 12 && std::string(answer, 9) == "HTTP/1.1 ") status = std::atoi(answer + 9);
        }
    }
    closesocket(s);
    return status;
}

// Asks this user's service to stop, on the port its port file names; true
// when it said it stops. Says on standard error why it asked none.
bool stopService() {
    const std::wstring tokenPath = serve::defaultTokenPath();
    const std::wstring portPath = serve::defaultPortFilePath();
    const std::string token = readToken(tokenPath);
    unsigned port = 0;
    if (token.empty() || !serve::readPortFile(portPath, &port)) {
        // The service writes the port file once it listens and removes it
        // when it stops: without it (or without a token) none listens.
        writeErr("idcard: stop: no service of this user is listening (no port file " + wideToUtf8(portPath) + ")\n");
        return false;
    }
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
    const int status = postStop(port, token);
    WSACleanup();
    if (status == 200) {
        writeErr("idcard: stop: the service on port " + std::to_string(port) + " stops\n");
        return true;
    }
    writeErr("idcard: stop: port " + std::to_string(port) + " of the port file " +
             (status == 0 ? std::string("does not answer") : "answered " + std::to_string(status)) + "\n");
    return false;
}

bool underFolder(const std::wstring& path, const std::wstring& folder) {
    if (path.size() <= folder.size() + 1 || path[folder.size()] != L'\\') return false;
    return CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

struct Running {
    DWORD id;
    HANDLE handle;
    std::wstring path;
};

// This user's processes whose program lies in `folder` (or below), but this
// one and the one that started it (an uninstaller run in place, say).
std::vector<Running> runningFrom(const std::wstring& folder) {
    std::vector<Running> found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId() || entry.th32ProcessID == parent || entry.th32ProcessID == 0)
            continue;
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                           entry.th32ProcessID);
        if (!process) continue;
        wchar_t path[MAX_PATH * 4] = {};
        DWORD length = MAX_PATH * 4;
        if (QueryFullProcessImageNameW(process, 0, path, &length) && underFolder(std::wstring(path, length), folder))
            found.push_back({entry.th32ProcessID, process, std::wstring(path, length)});
        else
            CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

BOOL CALLBACK closeWindowOf(HWND window, LPARAM processId) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(processId)) PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// Waits until every one has ended or `ms` have passed; true when all ended.
bool waitForAll(const std::vector<Running>& running, DWORD ms) {
    const DWORD start = GetTickCount();
    for (const Running& r : running) {
        const DWORD spent = GetTickCount() - start;
        if (WaitForSingleObject(r.handle, spent >= ms ? 0 : ms - spent) != WAIT_OBJECT_0) return false;
    }
    return true;
}

}  // namespace

int runStop(const Options& options) {
    std::wstring folder = utf8ToWide(options.folder);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    std::vector<Running> running;
    if (!folder.empty()) {
        running = runningFrom(folder);
        for (const Running& r : running) EnumWindows(closeWindowOf, static_cast<LPARAM>(r.id));
    }
    stopService();
    if (folder.empty()) return kExitOk;
    int result = kExitOk;
    if (!waitForAll(running, 8000)) {
        for (const Running& r : running)
            if (WaitForSingleObject(r.handle, 0) != WAIT_OBJECT_0) {
                writeErr("idcard: stop: " + wideToUtf8(r.path) + " did not end when asked: ended\n");
                TerminateProcess(r.handle, 1);
            }
        if (!waitForAll(running, 3000)) {
            writeErr("idcard: stop: a program in " + wideToUtf8(folder) + " could not be ended\n");
            result = kExitFailure;
        }
    }
    for (const Running& r : running) CloseHandle(r.handle);
    // A program started meanwhile (a tray restarting its service) is ended too.
    std::vector<Running> late = runningFrom(folder);
    for (const Running& r : late) {
        TerminateProcess(r.handle, 1);
        WaitForSingleObject(r.handle, 3000);
        CloseHandle(r.handle);
    }
    return result;
}

}  // namespace idcard
