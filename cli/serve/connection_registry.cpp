// connection_registry.cpp - the places of the service's connections.
#include "connection_registry.h"

#include <vector>

namespace idcard {
namespace serve {

// Keeps one map entry per connection from admit() until leave(), or until admit() evicts it for a
// newcomer. In between, waiting(), busy() and subscribe() change the entry's kind, which decides
// whether it may be evicted and whether http_ or subscribers_ counts it. Entries and counts change
// together under mutex_, so a limit check needs no walk over the map. Calls with an id that is no
// longer present change nothing.
ConnectionRegistry::Admission ConnectionRegistry::admit(Clock::time_point now, Closer close) {
    // Outlives the locked block below, so the closer runs with mutex_ free; one that called
    // leave() under the lock would deadlock.
    Closer evicted;
    Admission admission;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (http_ >= limits_.http) {
            // The connection that has waited longest for a request makes
            // room, once past its probation.
            auto oldest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                const Entry& entry = it->second;
                if ((entry.kind == Kind::Unsent || entry.kind == Kind::Waiting) &&
                    (oldest == entries_.end() || entry.since < oldest->second.since))
                    oldest = it;
            }
            if (oldest == entries_.end()) return admission;  // every place is being answered
            // With a 250 ms probation and the oldest waiting since 1000 ms, a newcomer at 1200
            // gets retryAt 1250; at 1250 the old one is evicted.
            if (now - oldest->second.since < limits_.probation) {
                admission.retryAt = oldest->second.since + limits_.probation;
                return admission;
            }
            evicted = std::move(oldest->second.close);
            // Erasing now means a later leave() for this id finds nothing and cannot lower http_
            // twice.
            entries_.erase(oldest);
            --http_;
        }
        admission.id = nextId_++;
        entries_[admission.id] = Entry{0, Kind::Unsent, now, std::move(close)};
        ++http_;
    }
    if (evicted) evicted();
    return admission;
}

bool ConnectionRegistry::identify(int id, unsigned pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end() || pid == 0) return true;
    it->second.pid = pid;
    if (it->second.kind != Kind::Unsent) return true;
    // The count includes this connection, whose pid was just set: with a limit of 64, the 64th
    // passes and the 65th gets false.
    int unsent = 0;
    for (const auto& entry : entries_)
        if (entry.second.pid == pid && entry.second.kind == Kind::Unsent) ++unsent;
    return unsent <= limits_.unsentPerProcess;
}

void ConnectionRegistry::waiting(int id, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(id);
    // A subscriber keeps its kind, since leave() picks the counter to lower by it.
    if (it == entries_.end() || it->second.kind == Kind::Subscriber) return;
    it->second.kind = Kind::Waiting;
    it->second.since = now;
}

void ConnectionRegistry::busy(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(id);
    if (it != entries_.end() && it->second.kind != Kind::Subscriber) it->second.kind = Kind::Busy;
}

bool ConnectionRegistry::subscribe(int id, Closer close) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end() || it->second.kind == Kind::Subscriber || subscribers_ >= limits_.subscribers)
        return false;
    it->second.kind = Kind::Subscriber;
    it->second.close = std::move(close);
    // The place moves from one count to the other, so an HTTP place is free at once.
    --http_;
    ++subscribers_;
    return true;
}

void ConnectionRegistry::leave(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end()) return;
    if (it->second.kind == Kind::Subscriber) --subscribers_;
    else --http_;
    entries_.erase(it);
}

std::size_t ConnectionRegistry::httpCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(http_);
}

std::size_t ConnectionRegistry::subscriberCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(subscribers_);
}

std::vector<ConnectionRegistry::Closer> ConnectionRegistry::closers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copies let the caller run the closers after the lock is released, even if entries leave
    // meanwhile.
    std::vector<Closer> all;
    for (const auto& entry : entries_)
        if (entry.second.close) all.push_back(entry.second.close);
    return all;
}

}  // namespace serve
}  // namespace idcard
