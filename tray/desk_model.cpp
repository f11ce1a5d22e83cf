// desk_model.cpp - the shared state and its change messages.
#include "desk_model.h"

namespace idcard {
namespace tray {

// Each setter takes the mutex, changes its part of the state and ends in changed(), which rebuilds
// the snapshot and posts the window's message only if something differs. Registering a window
// posts nothing by itself, so the window has to take a first snapshot on its own.
void DeskModel::notifyWindow(HWND window, UINT message) {
    std::lock_guard<std::mutex> lock(mutex_);
    window_ = window;
    message_ = message;
}

void DeskModel::serviceDown(const std::string& detail) {
    std::lock_guard<std::mutex> lock(mutex_);
    port_ = 0;
    downDetail_ = detail;
    watch_.serviceDown();
    changed();
}

// The watch is left alone: until a status or event moves it out of Stopped, snapshots say
// "starting" with port 0, while port() already gives the real one.
void DeskModel::serviceListening(unsigned port) {
    std::lock_guard<std::mutex> lock(mutex_);
    port_ = port;
    downDetail_ = "starting";
    changed();
}

void DeskModel::statusSeen(bool found, bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    watch_.statusSeen(found, present);
    changed();
}

void DeskModel::eventMessage(const std::string& json) {
    std::lock_guard<std::mutex> lock(mutex_);
    watch_.message(json);
    changed();
}

void DeskModel::subscriptionEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    watch_.subscriptionEnded();
    changed();
}

// Unlike serviceDown, this keeps port_, so port() still returns the number to try again.
void DeskModel::unreachable() {
    std::lock_guard<std::mutex> lock(mutex_);
    watch_.serviceDown();
    changed();
}

unsigned DeskModel::port() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return port_;
}

DeskModel::Snapshot DeskModel::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
}

// The mutex is not recursive, so this must not lock it again. PostMessageW only queues; a call
// that waited for the window would deadlock once the window asked for a snapshot.
void DeskModel::changed() {
    Snapshot now;
    now.state = watch_.state();
    now.port = now.state == DeskState::Stopped ? 0 : port_;
    now.detail = now.state == DeskState::Stopped ? downDetail_ : "127.0.0.1:" + std::to_string(port_);
    const bool same = now.state == last_.state && now.detail == last_.detail && now.port == last_.port;
    last_ = now;
    if (!same && window_) PostMessageW(window_, message_, 0, 0);
}

}  // namespace tray
}  // namespace idcard
