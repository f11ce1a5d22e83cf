// supervisor.h - runs the service for the desk: finds idcard.exe, starts
// "idcard.exe serve" without a console, writes its output to the service's
// log, learns its port, and starts it again when it ends, after a wait that
// grows while it keeps ending (restart_backoff.h), each end and start with
// a line in the tray's log. A service of this user that already answers
// when the tray starts (its port in the port file) is watched instead of
// started twice.
#ifndef IDCARD_TRAY_SUPERVISOR_H
#define IDCARD_TRAY_SUPERVISOR_H

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desk_model.h"
#include "log_file.h"

namespace idcard {
namespace tray {

struct SupervisorConfig {
    std::wstring trayFolder;
    std::vector<std::wstring> serveArguments;  // passed on to "idcard serve"
};

class Supervisor {
public:
    Supervisor(DeskModel& model, LogFile& trayLog, LogFile& serviceLog, SupervisorConfig config);
    ~Supervisor();
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    void start();
    // Stops the service (its own, or the one it watches) and starts it again
    // at once.
    void restart();
    // Stops the service it started and ends; a service it only watched is
    // left running.
    void stop();

    // The idcard.exe it runs or last tried ("" before the first try).
    std::wstring servicePath() const;

private:
    enum class Wake { Quit, Restart, Timeout, Ended };

    void run();
    Wake waitFor(HANDLE process, DWORD ms);
    bool watchRunning();             // a service already answers: watch it
    // One start and the service's life; why it is down when it ended by
    // itself ("" when stopped or restarted).
    std::string runOnce();
    void stopService(HANDLE process, DWORD id, unsigned port);
    std::wstring chosenProgram();

    DeskModel& model_;
    LogFile& trayLog_;
    LogFile& serviceLog_;
    const SupervisorConfig config_;
    HANDLE quit_ = nullptr;
    HANDLE restart_ = nullptr;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::wstring program_;
};

}  // namespace tray
}  // namespace idcard

#endif
