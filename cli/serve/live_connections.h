// live_connections.h - every connection whose socket the service still has
// open, whatever it is (waiting for a request, refused, a subscriber), so
// that the end of the service can close them all and know when the last
// socket is closed, its operations then ending at once. Pure (std only);
// thread-safe.
#ifndef IDCARD_SERVE_LIVE_CONNECTIONS_H
#define IDCARD_SERVE_LIVE_CONNECTIONS_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>

namespace idcard {
namespace serve {

class LiveConnections {
public:
    using Clock = std::chrono::steady_clock;
    using Closer = std::function<void()>;

    // A connection that `close` ends at once (called from any thread, outside
    // the lock); its id, or 0 once closeAll() has begun: the caller closes it.
    int add(Closer close);
    // Its socket is closed (or the connection is gone).
    void remove(int id);
    // Closes every connection; later ones are refused by add().
    void closeAll();
    // Waits until no connection is left or `deadline` passes; whether none is left.
    bool waitEmpty(Clock::time_point deadline);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable emptied_;
    std::map<int, Closer> closers_;
    int nextId_ = 1;
    bool closing_ = false;
};

}  // namespace serve
}  // namespace idcard

#endif
