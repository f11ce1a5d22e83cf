// supervisor.cpp - the service's start, its output, its end, its next start.
#include "supervisor.h"

#include <chrono>

#include "child_process.h"
#include "file_text.h"
#include "restart_backoff.h"
#include "serve/settings_file.h"
#include "serve/token_file.h"
#include "service_choice.h"
#include "service_client.h"
#include "service_output.h"
#include "text_win.h"
#include "user_profile.h"

namespace idcard {
namespace tray {
namespace {

using Clock = std::chrono::steady_clock;

// How long a service has to end after its stop endpoint has answered (its
// own bound for a reader call that never returns is 6 s).
const DWORD kStopWaitMs = 8000;

bool fileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool system64() {
    // The native call reports the machine itself even to a 32-bit process on 64-bit Windows, where
    // GetSystemInfo would describe the emulated 32-bit processor.
    SYSTEM_INFO info;
    GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
           info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64;
}

std::string token() {
    std::string text, error;
    serve::loadOrCreateToken(serve::defaultTokenPath(), &text, &error);
    return text;
}

unsigned portInFile() {
    std::string text;
    if (!readFileText(userDataFile(L"idcard-serve.port"), 64, &text)) return 0;
    return portFileValue(text);
}

// This user's service answers there (its token is taken).
bool answersAsOurs(unsigned port) {
    // Port 0 (no usable port file) is refused without a request. Otherwise this can hold the
    // calling thread for the 2 s bound, and a status other than 200, the 0 of no answer included,
    // counts as not ours.
    return port != 0 && httpCall(port, "GET", "/v1/status", token(), std::chrono::milliseconds(2000)).status == 200;
}

std::string seconds(RestartBackoff::Duration wait) {
    // Rounds up to whole seconds, so a short wait is not shown as none: 1500 ms gives (1500 + 999)
    // / 1000 = 2 s, and 1 ms gives 1 s.
    return std::to_string((wait.count() + 999) / 1000) + " s";
}

}  // namespace

Supervisor::Supervisor(DeskModel& model, LogFile& trayLog, LogFile& serviceLog, SupervisorConfig config)
    : model_(model), trayLog_(trayLog), serviceLog_(serviceLog), config_(std::move(config)) {
    // Manual reset: once set, quit stays set, so the nested waits and the zero-time checks in
    // run() all see the same request.
    quit_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Auto reset: the one wait that sees a restart also uses it up, so whoever must pass it on has
    // to set it again.
    restart_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

Supervisor::~Supervisor() {
    // The thread waits on both events, so it has to be joined before they are closed.
    stop();
    CloseHandle(quit_);
    CloseHandle(restart_);
}

void Supervisor::start() { thread_ = std::thread([this] { run(); }); }

void Supervisor::restart() { SetEvent(restart_); }

// Blocks until run() has returned, which includes the time stopService() needs. A second call,
// such as the destructor's after an explicit stop, finds nothing left to join.
void Supervisor::stop() {
    SetEvent(quit_);
    if (thread_.joinable()) thread_.join();
}

std::wstring Supervisor::servicePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return program_;
}

Supervisor::Wake Supervisor::waitFor(HANDLE process, DWORD ms) {
    HANDLE handles[3] = {quit_, restart_, process};
    const DWORD count = process ? 3 : 2;
    // When several handles are signalled the lowest index is reported, so quit goes before
    // restart, and restart before the process's own end. Their order in the array is therefore
    // part of the behaviour.
    switch (WaitForMultipleObjects(count, handles, FALSE, ms)) {
    case WAIT_OBJECT_0:
        return Wake::Quit;
    case WAIT_OBJECT_0 + 1:
        return Wake::Restart;
    case WAIT_OBJECT_0 + 2:
        return Wake::Ended;
    default:
        return Wake::Timeout;
    }
}

std::wstring Supervisor::chosenProgram() {
    // [desk] service, which the installer writes beside the service's keys.
    std::string text, service;
    if (readFileText(userDataFile(L"settings.ini"), 1 << 16, &text)) serve::settingValue(text, "desk", "service", &service);
    ServiceChoiceFacts facts;
    facts.configured = utf8ToWide(service);
    facts.trayFolder = config_.trayFolder;
    facts.system64 = system64();
    facts.exists = fileExists;
    const std::wstring program = chooseService(facts);
    // The lock covers the store alone: servicePath() is called from the window's thread and should
    // not wait for the file lookups above.
    std::lock_guard<std::mutex> lock(mutex_);
    program_ = program;
    return program;
}

void Supervisor::run() {
    RestartBackoff backoff;
    for (;;) {
        // True means a service was watched and that is over, by quit, restart or its own end.
        // Unless it was quit, the loop goes round at once without a wait.
        if (watchRunning()) {
            if (WaitForSingleObject(quit_, 0) == WAIT_OBJECT_0) return;
            backoff.reset();
            continue;
        }
        const Clock::time_point began = Clock::now();
        const std::string down = runOnce();
        if (WaitForSingleObject(quit_, 0) == WAIT_OBJECT_0) return;
        // Takes the event that runOnce() set again, and also a restart asked for just as the
        // service ended by itself.
        if (WaitForSingleObject(restart_, 0) == WAIT_OBJECT_0) {
            backoff.reset();
            continue;
        }
        const auto ran = std::chrono::duration_cast<RestartBackoff::Duration>(Clock::now() - began);
        const RestartBackoff::Duration wait = backoff.next(ran);
        trayLog_.write("starting the service again in " + seconds(wait));
        model_.serviceDown(down + "; starting again in " + seconds(wait));
        // The wait before the next start can be cut short by quit or restart. A plain timeout
        // keeps the backoff as it is, so that the next wait can build on it.
        const Wake wake = waitFor(nullptr, static_cast<DWORD>(wait.count()));
        if (wake == Wake::Quit) return;
        if (wake == Wake::Restart) backoff.reset();
    }
}

bool Supervisor::watchRunning() {
    const unsigned port = portInFile();
    if (!answersAsOurs(port)) return false;
    trayLog_.write("a service of this user already answers on port " + std::to_string(port) +
                   " (not started by this program): watching it");
    model_.serviceListening(port);
    for (;;) {
        // The service is asked every 2 s, and a request may take 2 s itself, so its end is noticed
        // after about 4 s at the latest.
        const Wake wake = waitFor(nullptr, 2000);
        if (wake == Wake::Quit) return true;
        if (wake == Wake::Restart) {
            trayLog_.write("restart asked for: stopping the service on port " + std::to_string(port));
            // There is no process handle for a service started elsewhere; null makes stopService()
            // go by whether the port still answers.
            stopService(nullptr, 0, port);
            model_.serviceDown("restarting");
            return true;
        }
        if (!answersAsOurs(port)) {
            trayLog_.write("the service on port " + std::to_string(port) + " no longer answers");
            model_.serviceDown("the service ended");
            return true;
        }
    }
}

std::string Supervisor::runOnce() {
    const std::wstring program = chosenProgram();
    if (program.empty() || !fileExists(program)) {
        const std::string where = program.empty() ? "beside idcard-tray.exe or in its x86\\ or x64\\ folder"
                                                  : wideToUtf8(program) + " (the settings file's [desk] service)";
        trayLog_.write("no idcard.exe to run: none " + std::string(program.empty() ? "" : "at ") + where);
        model_.serviceDown("idcard.exe not found");
        return "idcard.exe not found";
    }
    ChildProcess child;
    DWORD error = 0;
    const std::wstring line = serviceCommandLine(program, config_.serveArguments);
    if (!child.start(program, line, &error)) {
        trayLog_.write("cannot start " + wideToUtf8(program) + " (error " + std::to_string(error) + ")");
        model_.serviceDown("the service does not start");
        return "the service does not start";
    }
    trayLog_.write("started " + wideToUtf8(line) + " (process id " + std::to_string(child.id()) + ")");
    model_.serviceDown("starting");
    unsigned port = 0;
    std::mutex portMutex;
    // The output is read on a second thread because this one sits in waitFor() until the service
    // ends. The port crosses between the two under portMutex.
    std::thread reader([&] {
        child.readLines([&](const std::string& text) {
            serviceLog_.write(text);
            const unsigned listening = listeningPort(text);
            if (listening) {
                {
                    std::lock_guard<std::mutex> lock(portMutex);
                    port = listening;
                }
                model_.serviceListening(listening);
            }
        });
    });
    const Wake wake = waitFor(child.process(), INFINITE);
    std::string down;
    if (wake == Wake::Quit || wake == Wake::Restart) {
        // Stays 0 if the service has not printed its listening line yet; stopService() then has no
        // endpoint to ask and ends the process directly.
        unsigned known = 0;
        {
            std::lock_guard<std::mutex> lock(portMutex);
            known = port;
        }
        trayLog_.write(wake == Wake::Quit ? "stopping the service" : "restart asked for: stopping the service");
        stopService(child.process(), child.id(), known);
        model_.serviceDown(wake == Wake::Quit ? "stopped" : "restarting");
        // waitFor() has used up the auto-reset event. Without setting it again, run() would go
        // into the backoff wait instead of starting at once.
        if (wake == Wake::Restart) SetEvent(restart_);  // seen by run(): start again at once
    } else {
        const DWORD code = child.exitCode();
        const std::string meaning = exitMeaning(code);
        trayLog_.write("the service ended with exit code " + std::to_string(code) +
                       (meaning.empty() ? std::string() : " (" + meaning + ")"));
        down = "ended with exit code " + std::to_string(code) + (meaning.empty() ? std::string() : ": " + meaning);
        model_.serviceDown(down);
    }
    // The reader uses child, port and portMutex by reference, so it must be finished before they
    // go out of scope. The early returns above come before it exists.
    reader.join();
    return down;
}

void Supervisor::stopService(HANDLE process, DWORD id, unsigned port) {
    // The answer is not looked at: whether the stop worked is decided by the waits below.
    if (port != 0) httpCall(port, "POST", "/v1/stop", token(), std::chrono::milliseconds(3000));
    // Bounded to sixteen rounds, 8 s of sleep plus the time of the requests; afterwards it returns
    // even if the port still answers.
    if (!process) {
        // Not ours: wait until it no longer answers.
        for (int i = 0; i < 16 && answersAsOurs(port); ++i) Sleep(500);
        return;
    }
    // With no port nothing was asked to stop, so there is nothing to wait for: the time of 0 only
    // checks whether the process has already ended.
    if (WaitForSingleObject(process, port != 0 ? kStopWaitMs : 0) == WAIT_OBJECT_0) return;
    trayLog_.write("the service (process id " + std::to_string(id) + ") did not stop: ending it");
    TerminateProcess(process, 1);
    // TerminateProcess returns before the process is gone. This wait gives it up to 5 s, so that a
    // restart does not normally overlap with the old process.
    WaitForSingleObject(process, 5000);
}

}  // namespace tray
}  // namespace idcard
