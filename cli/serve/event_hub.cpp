// event_hub.cpp - subscriber list and broadcast.
#include "event_hub.h"

#include <vector>

namespace idcard {
namespace serve {

int EventHub::add(Sink sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = nextId_++;
    sinks_[id] = std::move(sink);
    return id;
}

bool EventHub::remove(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return sinks_.erase(id) > 0;
}

std::size_t EventHub::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sinks_.size();
}

void EventHub::broadcast(const std::string& message) const {
    std::vector<Sink> sinks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : sinks_) sinks.push_back(entry.second);
    }
    for (const Sink& sink : sinks) sink(message);
}

}  // namespace serve
}  // namespace idcard
