// event_hub.h - the subscribers of /v1/events and the fan-out of one message
// to all of them. A sink must not block: the WebSocket sessions' sinks only
// queue the message on their own connection. Thread-safe; pure.
#ifndef IDCARD_SERVE_EVENT_HUB_H
#define IDCARD_SERVE_EVENT_HUB_H

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace idcard {
namespace serve {

class EventHub {
public:
    using Sink = std::function<void(const std::string& message)>;

    int add(Sink sink);   // a new subscriber's id (never 0)
    bool remove(int id);  // false when the id was not subscribed
    std::size_t size() const;
    // Calls every sink with `message`, outside the hub's lock.
    void broadcast(const std::string& message) const;

private:
    mutable std::mutex mutex_;
    std::map<int, Sink> sinks_;
    int nextId_ = 1;
};

}  // namespace serve
}  // namespace idcard

#endif
