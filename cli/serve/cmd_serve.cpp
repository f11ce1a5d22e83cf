// cmd_serve.cpp - "idcard serve": the local HTTP service.
//
// The main thread sets up the token, the settings (settings.ini, which the
// command line overrides), the allowlist, the library (with the checks and
// messages of "idcard read") and the listener on the first port it may take,
// writes the port file, prints where it listens (the first line of standard
// output), watches settings.ini for changed origins, then waits for Ctrl+C,
// the end of the console or session, or the stop endpoint. It then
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
#include "serve/allowed_origins.h"
#include "serve/http_server.h"
#include "serve/origins_file_win.h"
#include "serve/peer_owners_win.h"
#include "serve/port_choice.h"
#include "serve/port_file.h"
#include "serve/port_walk.h"
#include "serve/reader_port.h"
#include "serve/reader_service.h"
#include "serve/security.h"
#include "serve/settings_access.h"
#include "serve/settings_backend_win.h"
#include "serve/settings_file_win.h"
#include "serve/settings_page.h"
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

    // settings.ini: the first port and the allowed origins, unless the
    // command line gives them.
    const std::wstring settingsPath = serve::settingsFilePath();
    std::vector<std::string> settingsProblems;
    const serve::ServeSettings settings = serve::loadSettings(settingsPath, &settingsProblems);
    for (const std::string& problem : settingsProblems) writeErr("idcard serve: settings.ini: " + problem + "\n");
    serve::OriginSources origins;
    origins.commandLine = options.serve.allowOrigins;
    origins.settings = settings.allowOrigins;
    std::vector<std::string> fileProblems;
    origins.file = serve::loadOriginsFile(&fileProblems);
    for (const std::string& problem : fileProblems) writeErr("idcard serve: serve-origins.txt " + problem + "\n");

    serve::ServerConfig config;
    config.address = options.serve.address;
    config.policy.token = token;
    config.policy.allowedOrigins = serve::allowedOrigins(origins);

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
    const std::wstring portFile = serve::defaultPortFilePath();
    const unsigned firstPort = options.serve.portGiven ? options.serve.port : settings.port;
    serve::PortWalk walk = serve::listenOnFirstFreePort(
        service, config, serve::portsToTry(firstPort, options.serve.portGiven), portFile,
        [] { SetEvent(g_stopEvent); }, [](const std::string& line) { writeErr("idcard serve: " + line + "\n"); });
    if (!walk.server) {
        writeErr("idcard serve: " + walk.error + "\n");
        return walk.portInUse ? kExitPortInUse : kExitFailure;
    }
    serve::HttpServer& server = *walk.server;
    service.notePort(server.port());
    std::string portFileError;
    const bool portFileWritten = serve::writePortFile(portFile, server.port(), &portFileError);
    const std::string host = config.address == "::1" ? "[::1]" : config.address;
    writeOut("idcard serve: listening on http://" + host + ":" + std::to_string(server.port()) + "/\n");
    writeErr(std::string("idcard serve: ") + (opened == kExitOk ? "reader found" : "no reader found yet (tried again on use)") +
             "; token in " + wideToUtf8(tokenPath) + "; allowed origins: " +
             (config.policy.allowedOrigins.empty() ? std::string("none") : std::to_string(config.policy.allowedOrigins.size())) +
             "\n");
    writeErr("idcard serve: " +
             (portFileWritten ? "port " + std::to_string(server.port()) + " written to " + wideToUtf8(portFile)
                              : portFileError) +
             "\n");
    if (!origins.commandLine.empty() && !settings.allowOrigins.empty())
        writeErr("idcard serve: --allow-origin given: allow_origins of settings.ini is not used\n");
    for (const std::string& line : serve::originLines(config.policy.allowedOrigins)) writeErr("idcard serve: " + line + "\n");

    // A change of settings.ini's allowed origins applies to the requests
    // that arrive after it, without a restart.
    std::vector<std::string> applied = config.policy.allowedOrigins;
    serve::SettingsWatch watch(settingsPath, [&](const serve::ServeSettings& now, const std::vector<std::string>& problems) {
        for (const std::string& problem : problems) writeErr("idcard serve: settings.ini: " + problem + "\n");
        if (!options.serve.portGiven && now.port != settings.port)
            writeErr("idcard serve: settings.ini names port " + std::to_string(now.port) +
                     ", taken at the next start; this service stays on " + std::to_string(server.port()) + "\n");
        if (!origins.commandLine.empty()) return;
        serve::OriginSources next = origins;
        next.settings = now.allowOrigins;
        std::vector<std::string> allowed = serve::allowedOrigins(next);
        if (allowed == applied) return;
        server.setAllowedOrigins(allowed);
        applied = allowed;
        writeErr("idcard serve: settings.ini changed; allowed origins now: " +
                 (allowed.empty() ? std::string("none") : std::to_string(allowed.size())) + "\n");
        for (const std::string& line : serve::originLines(allowed)) writeErr("idcard serve: " + line + "\n");
    });
    watch.start();

    // The status and settings page, opened from the desk program with a key;
    // what it saves reaches the allowlist through the watch above.
    serve::SettingsAccess settingsAccess(serve::randomToken);
    serve::DeskSettingsBackend settingsBackend(service);
    std::vector<std::string> fixedOrigins = origins.commandLine;
    fixedOrigins.insert(fixedOrigins.end(), origins.file.begin(), origins.file.end());
    serve::SettingsPage settingsPage(settingsAccess, settingsBackend, token, fixedOrigins, origins.commandLine.empty(),
                                     server.port());
    server.setSettingsPage(&settingsPage);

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
    watch.stop();
    const bool serverEnded = server.stop(std::chrono::milliseconds(kServerStopMs));
    if (portFileWritten) serve::removePortFile(portFile, server.port());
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
