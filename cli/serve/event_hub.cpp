// event_hub.cpp - subscriber list and broadcast.
#include "event_hub.h"

namespace idcard {
namespace serve {

// Holds the sinks of subscribers by id and hands out copies or moves of them, so that sinks are
// called outside mutex_. A subscriber starts pending from add(), and broadcast() skips it until
// announcePending() has marked it.
int EventHub::add(Sink sink, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = nextId_++;
    subscribers_[id] = Subscriber{std::move(sink), false, now};
    return id;
}

bool EventHub::remove(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return subscribers_.erase(id) > 0;
}

std::size_t EventHub::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return subscribers_.size();
}

std::vector<EventHub::Sink> EventHub::announcePending(Clock::time_point addedBy) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Sink> sinks;
    for (auto& entry : subscribers_)
        if (!entry.second.announced && entry.second.added <= addedBy) {
            // Marked under the same lock that collects the sink, so two concurrent calls cannot
            // both return it.
            entry.second.announced = true;
            sinks.push_back(entry.second.sink);
        }
    return sinks;
}

std::vector<EventHub::Sink> EventHub::dropAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Sink> sinks;
    for (auto& entry : subscribers_) sinks.push_back(std::move(entry.second.sink));
    subscribers_.clear();
    return sinks;
}

void EventHub::broadcast(const Message& message) const {
    // A sink may call add() or remove() without deadlock, but one removed after this copy still
    // gets the message.
    std::vector<Sink> sinks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : subscribers_)
            if (entry.second.announced) sinks.push_back(entry.second.sink);
    }
    for (const Sink& sink : sinks) sink(message, false);
}

}  // namespace serve
}  // namespace idcard
