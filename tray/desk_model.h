// desk_model.h - what the tray knows of its service and reader, shared by
// the thread that runs the service, the thread that watches it and the
// window that shows it. Every change is posted to the window as one
// message, after which the window takes a snapshot.
#ifndef IDCARD_TRAY_DESK_MODEL_H
#define IDCARD_TRAY_DESK_MODEL_H

#include <windows.h>

#include <mutex>
#include <string>

#include "desk_state.h"

namespace idcard {
namespace tray {

class DeskModel {
public:
    struct Snapshot {
        DeskState state = DeskState::Stopped;
        std::string detail;  // UTF-8; why it is stopped, or where it listens
        unsigned port = 0;   // 0 while no service answers
    };

    void notifyWindow(HWND window, UINT message);

    // From the thread that runs the service.
    void serviceDown(const std::string& detail);
    void serviceListening(unsigned port);

    // From the watching thread.
    void statusSeen(bool found, bool present);
    void eventMessage(const std::string& json);
    void subscriptionEnded();
    void unreachable();

    unsigned port() const;
    Snapshot snapshot() const;

private:
    void changed();  // with mutex_ held

    mutable std::mutex mutex_;
    ReaderWatch watch_;
    std::string downDetail_;
    unsigned port_ = 0;
    HWND window_ = nullptr;
    UINT message_ = 0;
    Snapshot last_;
};

}  // namespace tray
}  // namespace idcard

#endif
