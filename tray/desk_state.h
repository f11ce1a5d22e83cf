// desk_state.h - what the tray icon shows: the reader's state as the
// service's status answer and its /v1/events messages tell it, and the words
// for each state. Pure.
#ifndef IDCARD_TRAY_DESK_STATE_H
#define IDCARD_TRAY_DESK_STATE_H

#include <string>

namespace idcard {
namespace tray {

enum class DeskState {
    Stopped,   // the service is not running, failed, or does not answer
    NoReader,  // the service runs; no reader answers
    Ready,     // a reader answers, no card on it
    Card,      // a card lies on the reader
};

// Follows the service: its status answer, then the events of one
// subscription. Starts in Stopped.
class ReaderWatch {
public:
    // The service does not answer (not running, restarting, failed).
    void serviceDown();
    // /v1/status answered: reader.found and reader.present.
    void statusSeen(bool found, bool present);
    // One /v1/events message as the service sent it (JSON text). Messages
    // that say nothing about the reader leave the state as it is.
    void message(const std::string& json);
    // The subscription ended while the service may still run: a card can no
    // longer be told, so a card shown goes back to Ready.
    void subscriptionEnded();

    DeskState state() const { return state_; }

private:
    DeskState state_ = DeskState::Stopped;
};

// The state in a few words, Chinese then English (UTF-8), for the tooltip
// and the menu's first line.
std::string stateWords(DeskState state);

// The tooltip (UTF-8): the program's name, the state and, when there is
// one, a detail on a line of its own ("starting again in 4 s").
std::string tooltipText(DeskState state, const std::string& detail);

}  // namespace tray
}  // namespace idcard

#endif
