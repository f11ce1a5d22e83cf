// connection_registry.h - who holds the service's connections, and who gets
// the next one. Pure (std only): the server tells it what each connection
// does, it answers whether a new one is taken and which waiting one to close
// for it.
//
// HTTP connections and event subscribers have limits of their own, so that
// subscribers never lock requests out, nor requests subscribers. A program
// (a peer process, when the system names it) may hold only so many
// connections that have not yet sent a whole request; its served requests
// and its subscribers count against the overall limits only (a browser's
// tabs share one process). When every HTTP place is taken, the connection
// that has waited longest for a request, beyond a short grace, is closed for
// the newcomer; a program that opens connections and sends nothing therefore
// cannot keep a client that sends its request out.
#ifndef IDCARD_SERVE_CONNECTION_REGISTRY_H
#define IDCARD_SERVE_CONNECTION_REGISTRY_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace idcard {
namespace serve {

struct ConnectionLimits {
    int http = 256;                  // HTTP connections, waiting or being answered
    int subscribers = 256;           // /v1/events WebSockets
    int unsentPerProcess = 64;       // connections of one known process without a whole request yet
    std::chrono::milliseconds grace{500};  // a waiting connection younger than this is never closed for another
};

class ConnectionRegistry {
public:
    using Clock = std::chrono::steady_clock;
    using Closer = std::function<void()>;

    explicit ConnectionRegistry(ConnectionLimits limits) : limits_(limits) {}

    // A new connection of process `pid` (0: not known), waiting for its
    // first request. Its id, or 0 when it is refused. `close` ends the
    // connection (called from any thread, at most once, outside the lock);
    // when a waiting connection has to make room, its closer is called.
    int admit(unsigned pid, Clock::time_point now, Closer close);
    // The connection waits for its next request (it was served one).
    void waiting(int id, Clock::time_point now);
    // A whole request arrived on it.
    void busy(int id);
    // It became a subscriber, ended from now on by `close`; false (and
    // nothing changes) when the subscriber limit is reached.
    bool subscribe(int id, Closer close);
    // It ended; its place is free.
    void leave(int id);

    std::size_t httpCount() const;
    std::size_t subscriberCount() const;
    // The closers of every connection, for the end of the service.
    std::vector<Closer> closers() const;

private:
    enum class Kind { Unsent, Waiting, Busy, Subscriber };
    struct Entry {
        unsigned pid;
        Kind kind;
        Clock::time_point since;
        Closer close;
    };

    mutable std::mutex mutex_;
    ConnectionLimits limits_;
    std::map<int, Entry> entries_;
    int nextId_ = 1;
    int http_ = 0;
    int subscribers_ = 0;
};

}  // namespace serve
}  // namespace idcard

#endif
