// connection_registry.h - who holds the service's connections, and who gets
// the next one. Pure (std only): the server tells it what each connection
// does, it answers whether a new one is taken, when to ask again, and which
// waiting one to close for it.
//
// HTTP connections and event subscribers have limits of their own, so that
// subscribers never lock requests out, nor requests subscribers. When every
// HTTP place is taken, the connection that has waited longest for a request
// (a new one that has sent no whole request yet, or a served one waiting for
// its next) is closed for the newcomer, but only once it has waited longer
// than a short probation: a client that sends its request within the
// probation is never closed for another. When every waiting connection is
// still in its probation, the newcomer waits for the first to pass it
// (admit() says when), and accepting pauses meanwhile, so that a program
// that reconnects whenever it is closed cannot churn through the places
// faster than a client's probation lasts. A program (a peer process, where
// the system names it) may hold only so many connections that have not yet
// sent a whole request; its served requests and its subscribers count
// against the overall limits only (a browser's tabs share one process).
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
    int http = 1024;                 // HTTP connections, waiting or being answered
    int subscribers = 256;           // /v1/events WebSockets
    int unsentPerProcess = 64;       // connections of one known process without a whole request yet
    std::chrono::milliseconds probation{250};  // a waiting connection younger than this is never closed for another
};

class ConnectionRegistry {
public:
    using Clock = std::chrono::steady_clock;
    using Closer = std::function<void()>;

    struct Admission {
        int id = 0;  // the new connection's place; 0 when not taken
        // When not taken: the time to ask again (a waiting connection's
        // probation ends then), or max() when no place can be made (every
        // place is being answered): refuse the newcomer.
        Clock::time_point retryAt = Clock::time_point::max();
    };

    explicit ConnectionRegistry(ConnectionLimits limits) : limits_(limits) {}

    // A new connection, waiting for its first request. `close` ends it
    // (called from any thread, at most once, outside the lock); when a
    // waiting connection has to make room, its closer is called.
    Admission admit(Clock::time_point now, Closer close);
    // The process holding the connection's other end, once the system has
    // named it; false when that process already holds its share of
    // connections without a request: close this one then.
    bool identify(int id, unsigned pid);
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
