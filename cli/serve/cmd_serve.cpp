// cmd_serve.cpp - "idcard serve": the local HTTP service.
//
// The main thread sets up the token, the allowlist, the library (with the
// checks and messages of "idcard read") and the listener, prints where it
// listens (the first line of standard output), then waits for Ctrl+C or the
// stop endpoint. It then stops the listener and every connection and
// deinitialises the library, which stops the watch; a reader call that never
// returns delays the end by the library's bound, not for ever.
#include <windows.h>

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
#include "text_win.h"

#ifndef IDCARD_VERSION
#define IDCARD_VERSION "0"
#endif

namespace idcard {
namespace {

HANDLE g_stopEvent = nullptr;

// How long the end of the service waits for the library: its own bound for
// a hung reader call (5 s), and a little more.
const long kShutdownMs = 5300;

BOOL WINAPI onConsoleControl(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        SetEvent(g_stopEvent);
        return TRUE;
    default:
        return FALSE;
    }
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
    if (!g_stopEvent) {
        writeErr("idcard serve: cannot create the stop event\n");
        return kExitFailure;
    }

    // A missing vendor library or a broken card file ends the service as it
    // ends a read; no reader yet does not (it is tried again on use).
    const int opened = openReader(library);
    if (opened != kExitOk && opened != kExitNoReader) return opened;
    serve::ReaderPort port(library);
    serve::ReaderService service(port, IDCARD_VERSION);
    service.start(opened == kExitOk);

    serve::SystemPeerOwners peerOwners;
    config.peerOwners = &peerOwners;
    serve::HttpServer server(service, config, [] { SetEvent(g_stopEvent); });
    serve::ListenError listenError;
    if (!server.listen(&listenError)) {
        writeErr("idcard serve: " + listenError.message + "\n");
        return listenError.portInUse ? kExitPortInUse : kExitFailure;
    }
    service.notePeerUserCheck(server.peerUserCheck());
    const std::string host = config.address == "::1" ? "[::1]" : config.address;
    writeOut("idcard serve: listening on http://" + host + ":" + std::to_string(server.port()) + "/\n");
    writeErr(std::string("idcard serve: ") + (opened == kExitOk ? "reader found" : "no reader found yet (tried again on use)") +
             "; token in " + wideToUtf8(tokenPath) + "; allowed origins: " +
             (config.policy.allowedOrigins.empty() ? std::string("none") : std::to_string(config.policy.allowedOrigins.size())) +
             "\n");
    for (const std::string& origin : config.policy.allowedOrigins) {
        writeErr("idcard serve: allowed origin " + origin + "\n");
        const std::string warning = serve::originWarning(origin);
        if (!warning.empty()) writeErr("idcard serve: warning: " + warning + "\n");
    }
    writeErr(server.peerUserCheck()
                 ? "idcard serve: programs of other Windows users are refused (peer-user check on)\n"
                 : "idcard serve: this system does not name a connection's owning process, so programs of other users "
                   "are not told apart (peer-user check off): the token and the origin allowlist alone decide\n");

    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    server.run();
    WaitForSingleObject(g_stopEvent, INFINITE);
    writeErr("idcard serve: stopping\n");
    server.stop();
    // DeinitIdCard gives up after 5 s on a reader call that never returns; a
    // read stuck in one never ends. Either way the service ends now, without
    // freeing what the stuck call may still use.
    const bool deinitialised = service.shutdown(std::chrono::milliseconds(kShutdownMs));
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    writeErr("idcard serve: stopped\n");
    if (!deinitialised) ExitProcess(kExitOk);
    return kExitOk;
}

}  // namespace idcard
