// event_hub.h - the subscribers of /v1/events and the fan-out of one message
// to all of them. A subscriber is pending until it is announced (told it is
// subscribed, once the watch runs); broadcasts reach announced ones only. A
// sink must not block: the WebSocket sessions' sinks only queue the message
// on their own connection. Thread-safe; pure.
#ifndef IDCARD_SERVE_EVENT_HUB_H
#define IDCARD_SERVE_EVENT_HUB_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace idcard {
namespace serve {

class EventHub {
public:
    // One text for every subscriber, shared rather than copied (a card's
    // message is some 50 KB).
    using Message = std::shared_ptr<const std::string>;
    // `last`: the connection closes once this message is sent.
    using Sink = std::function<void(const Message& message, bool last)>;
    using Clock = std::chrono::steady_clock;

    int add(Sink sink, Clock::time_point now);  // a new, pending subscriber's id (never 0)
    bool remove(int id);  // false when the id was not subscribed
    std::size_t size() const;
    // Marks the pending subscribers added by `addedBy` announced and gives
    // their sinks.
    std::vector<Sink> announcePending(Clock::time_point addedBy = Clock::time_point::max());
    // Removes every subscriber and gives their sinks.
    std::vector<Sink> dropAll();
    // Calls every announced sink with `message`, outside the hub's lock.
    void broadcast(const Message& message) const;

private:
    struct Subscriber {
        Sink sink;
        bool announced;
        Clock::time_point added;
    };
    mutable std::mutex mutex_;
    std::map<int, Subscriber> subscribers_;
    int nextId_ = 1;
};

}  // namespace serve
}  // namespace idcard

#endif
