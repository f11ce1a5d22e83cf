// event_hub.cpp - subscriber list and broadcast.
#include "event_hub.h"

namespace idcard {
namespace serve {

int EventHub::add(Sink sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = nextId_++;
    subscribers_[id] = Subscriber{std::move(sink), false};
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

std::vector<EventHub::Sink> EventHub::announcePending() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Sink> sinks;
    for (auto& entry : subscribers_)
        if (!entry.second.announced) {
            entry.second.announced = true;
            sinks.push_back(entry.second.sink);
        }
    return sinks;
}

std::vector<EventHub::Sink> EventHub::dropPending() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Sink> sinks;
    for (auto it = subscribers_.begin(); it != subscribers_.end();)
        if (!it->second.announced) {
            sinks.push_back(std::move(it->second.sink));
            it = subscribers_.erase(it);
        } else {
            ++it;
        }
    return sinks;
}

void EventHub::broadcast(const Message& message) const {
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
