// live_connections.cpp - the set of live connections and the wait for its end.
#include "live_connections.h"

#include <utility>
#include <vector>

namespace idcard {
namespace serve {

// Keeps one closer per open connection under a mutex: closeAll() turns further registration away
// and runs the closers, and waitEmpty() sleeps until remove() has taken out the last entry or the
// deadline passes.
int LiveConnections::add(Closer close) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return 0;
    const int id = nextId_++;
    closers_[id] = std::move(close);
    return id;
}

void LiveConnections::remove(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closers_.erase(id) > 0 && closers_.empty()) emptied_.notify_all();
}

void LiveConnections::closeAll() {
    std::vector<Closer> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        for (const auto& entry : closers_) all.push_back(entry.second);
    }
    // Runs on copies with the mutex released, because a closer that calls remove() would otherwise
    // lock it a second time.
    for (const Closer& close : all) close();
}

bool LiveConnections::waitEmpty(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return emptied_.wait_until(lock, deadline, [this] { return closers_.empty(); });
}

std::size_t LiveConnections::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closers_.size();
}

}  // namespace serve
}  // namespace idcard
