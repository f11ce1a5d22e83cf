// cmd_serve.cpp - "idcard serve": the local HTTP service.
//
// The main thread sets up the token, the allowlist, the library (with the
// checks and messages of "idcard read") and the listener, prints where it
// listens (the first line of standard output), then waits for Ctrl+C, the
// end of the console or session, or the stop endpoint. It then
// deinitialises the library (which stops the watch) while it stops the
// listener and every connection. The whole stop is bounded: a reader call
// that never returns delays it by the library's bound, a connection that
// never finishes closing by the server's, and should anything still hold
// the process a guard ends it 5.8 s after the stop began. The process then
// ends without destroying the server's I/O context: Asio's destructor waits,
// without a bound, for every overlapped operation the system has not
// completed, and under Wine one once never was.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "commands.h"
#include "console_out.h"
#include "exit_codes.h"
#include "module_folder.h"
#include "serve/http_server.h"
#include "serve/peer_owners_win.h"
#include "serve/reader_port.h"
#include "serve/reader_service.h"
#include "serve/security.h"
#include "serve/token_file.h"
#include "simulated_reader.h"
#include "text_win.h"

#ifndef IDCARD_VERSION
#define IDCARD_VERSION "0"
#endif

namespace idcard {
namespace {

HANDLE g_stopEvent = nullptr;
HANDLE g_stoppedEvent = nullptr;

// How long the end of the service waits for the library: its own bound for
// a hung reader call (5 s), and a little more. The server's connections get
// less, at the same time. The guard ends the process after that.
const long kShutdownMs = 5300;
const long kServerStopMs = 1500;
const DWORD kStopGuardMs = 5800;

BOOL WINAPI onConsoleControl(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        SetEvent(g_stopEvent);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process once this returns: the stop is given
        // its time first.
        SetEvent(g_stopEvent);
        WaitForSingleObject(g_stoppedEvent, kStopGuardMs);
        return TRUE;
    default:
        return FALSE;
    }
}

// Ends the process should the stop not have ended it by kStopGuardMs. It
// writes nothing: a thread stuck in a write to standard error holds that
// stream.
DWORD WINAPI stopGuard(void*) {
    Sleep(kStopGuardMs);
    TerminateProcess(GetCurrentProcess(), kExitOk);
    return 0;
}

// The origins of serve-origins.txt beside idcard.exe, if there is one.
std::vector<std::string> originsFromFile() {
    const std::wstring path = moduleFolder(nullptr) + L"\\serve-origins.txt";
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (text.size() < 65536 && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    std::vector<std::string> errors;
    std::vector<std::string> origins = serve::parseOriginList(text, &errors);
    for (const std::string& error : errors) writeErr("idcard serve: serve-origins.txt " + error + "\n");
    return origins;
}

}  // namespace

int runServe(const RecognLibrary& library, const Options& options) {
    const std::wstring tokenPath = serve::defaultTokenPath();
    std::string token, tokenError;
    if (!serve::loadOrCreateToken(tokenPath, &token, &tokenError)) {
        writeErr("idcard serve: " + tokenError + "\n");
        return kExitFailure;
    }
    if (options.serve.printToken) {
        writeOut(token + "\n");
        return kExitOk;
    }

    serve::ServerConfig config;
    config.address = options.serve.address;
    config.port = options.serve.port;
    config.policy.token = token;
    config.policy.allowedOrigins = options.serve.allowOrigins;
    for (const std::string& origin : originsFromFile()) config.policy.allowedOrigins.push_back(origin);

    g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_stoppedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_stopEvent || !g_stoppedEvent) {
        writeErr("idcard serve: cannot create the stop event\n");
        return kExitFailure;
    }

    // A vendor library missing, of the other bitness or not loadable, or a
    // broken card file, ends the service as it ends a read; no reader yet
    // does not (it is tried again on use).
    const int opened = openReader(library);
    if (opened != kExitOk && opened != kExitNoReader) return opened;
    serve::ReaderPort port(library);
    serve::ReaderService service(port, IDCARD_VERSION);
    service.start(opened == kExitOk);

    serve::SystemPeerOwners peerOwners;
    config.peerOwners = &peerOwners;
    // Known soon after the start, from the service's connection to itself.
    config.onPeerCheck = [&service, &peerOwners](bool works) {
        service.notePeerUserCheck(works);
        writeErr(!works ? "idcard serve: this system does not name a connection's owner, so programs of other users "
                          "are not told apart (peer-user check off): the token and the origin allowlist alone decide\n"
                 : peerOwners.fromProc()
                     ? "idcard serve: programs of other users are refused (peer-user check on, by the host's "
                       "/proc/net/tcp under Wine)\n"
                     : "idcard serve: programs of other Windows users are refused (peer-user check on)\n");
    };
    serve::HttpServer server(service, config, [] { SetEvent(g_stopEvent); });
    serve::ListenError listenError;
    if (!server.listen(&listenError)) {
        writeErr("idcard serve: " + listenError.message + "\n");
        return listenError.portInUse ? kExitPortInUse : kExitFailure;
    }
    const std::string host = config.address == "::1" ? "[::1]" : config.address;
    writeOut("idcard serve: listening on http://" + host + ":" + std::to_string(server.port()) + "/\n");
    writeErr(std::string("idcard serve: ") + (opened == kExitOk ? "reader found" : "no reader found yet (tried again on use)") +
             "; token in " + wideToUtf8(tokenPath) + "; allowed origins: " +
             (config.policy.allowedOrigins.empty() ? std::string("none") : std::to_string(config.policy.allowedOrigins.size())) +
             "\n");
    for (const std::string& origin : config.policy.allowedOrigins) writeErr("idcard serve: allowed origin " + origin + "\n");

    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    server.run();
    // While it runs: a line when the simulated reader refuses its edited card
    // file, and when it takes it again.
    CardFileMonitor cardFile;
    while (WaitForSingleObject(g_stopEvent, 250) == WAIT_TIMEOUT) {
        const std::string line = cardFile.check();
        if (!line.empty()) writeErr("idcard serve: " + line + "\n");
    }
    writeErr("idcard serve: stopping\n");
    const auto began = std::chrono::steady_clock::now();
    const HANDLE guard = CreateThread(nullptr, 0, stopGuard, nullptr, 0, nullptr);
    if (guard) CloseHandle(guard);
    service.beginShutdown();
    const bool serverEnded = server.stop(std::chrono::milliseconds(kServerStopMs));
    // DeinitIdCard gives up after 5 s on a reader call that never returns; a
    // read stuck in one never ends. Either way the service ends now, without
    // freeing what the stuck call, or a connection not yet closed, may still
    // use.
    const auto left = std::chrono::milliseconds(kShutdownMs) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    service.shutdown(std::max(left, std::chrono::milliseconds(0)));
    writeErr(serverEnded ? "idcard serve: stopped\n"
                         : "idcard serve: stopped (a connection had not finished closing)\n");
    SetEvent(g_stoppedEvent);
    // The end of the process frees what is left, whatever still uses it.
    ExitProcess(kExitOk);
}

}  // namespace idcard
