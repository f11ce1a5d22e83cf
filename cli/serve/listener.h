// listener.h - the service's listening sockets: binds the loopback address
// with no other program allowed on the port (and holds the same port on
// the other loopback address), accepts connections on its own strand, has
// connection_registry.h give each a place (waiting, with accepting paused,
// while every place is held by a connection still in its probation) and
// hands it to an HTTP session, which peer_gate.h then judges. An accept error
// is retried after a pause that grows, never at once.
#ifndef IDCARD_SERVE_LISTENER_H
#define IDCARD_SERVE_LISTENER_H

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "peer_gate.h"
#include "session_shared.h"

namespace idcard {
namespace serve {

struct ServerConfig;
struct ListenError;
class HttpSession;

class Listener {
public:
    Listener(net::io_context& io, Shared& shared);

    // Binds and listens on config.address and config.port (0: a free port,
    // written back into config.port), and starts the peer-user check when
    // config.peerOwners is given (config.onPeerCheck is told its outcome).
    bool listen(ServerConfig& config, ListenError* error);
    // Whether the peer-user check works here (false until it is known).
    bool peerUserCheck() const;
    // Starts accepting; close() ends it. Both from any thread.
    void run();
    void close();

private:
    struct Waiting {
        std::shared_ptr<HttpSession> session;
        ConnectionEnds ends;
    };
    void accept();
    void admit(tcp::socket socket);
    void placeWaiting();

    net::io_context& io_;
    Shared& shared_;
    net::strand<net::io_context::executor_type> strand_;
    tcp::acceptor acceptor_;
    tcp::acceptor twin_;  // the same port on the other loopback address, bound only
    net::steady_timer retry_;  // an accept error's pause
    bool pausing_ = false;
    std::chrono::milliseconds backoff_{0};
    int accepting_ = 0;  // accepts under way
    std::deque<Waiting> waiting_;  // accepted, waiting for a place
    net::steady_timer placeWait_;
    // The service's own connection to itself, open until the peer-user
    // check has looked it up.
    net::io_context probeIo_{1};
    tcp::socket probeClient_{probeIo_};
    Endpoint probe_;  // its client end
    std::unique_ptr<PeerGate> gate_;  // last: its thread uses the probe
};

}  // namespace serve
}  // namespace idcard

#endif
