// listener.h - the service's listening sockets: binds the loopback address
// with no other program allowed on the port (and holds the same port on
// the other loopback address), accepts connections on its own strand, has
// peer_gate.h judge each peer and connection_registry.h give it a place, and
// hands it to an HTTP session. An accept error is retried after a pause that
// grows, never at once.
#ifndef IDCARD_SERVE_LISTENER_H
#define IDCARD_SERVE_LISTENER_H

#include <chrono>
#include <memory>
#include <string>

#include "peer_gate.h"
#include "session_shared.h"

namespace idcard {
namespace serve {

struct ServerConfig;
struct ListenError;

class Listener {
public:
    Listener(net::io_context& io, Shared& shared);

    // Binds and listens on config.address and config.port (0: a free port,
    // written back into config.port), and sets up the peer-user check when
    // config.peerOwners is given.
    bool listen(ServerConfig& config, ListenError* error);
    // Whether the peer-user check works here (found by listen()).
    bool peerUserCheck() const;
    // Starts accepting; close() ends it. Both from any thread.
    void run();
    void close();

private:
    void accept();
    void admit(tcp::socket socket);

    net::io_context& io_;
    Shared& shared_;
    net::strand<net::io_context::executor_type> strand_;
    tcp::acceptor acceptor_;
    tcp::acceptor twin_;  // the same port on the other loopback address, bound only
    net::steady_timer retry_;
    std::chrono::milliseconds backoff_{0};
    std::unique_ptr<PeerGate> gate_;
};

}  // namespace serve
}  // namespace idcard

#endif
