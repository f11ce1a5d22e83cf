// listener.cpp - binding, the peer-user probe and the accept loop.
#include "listener.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "http_server.h"
#include "http_session.h"
#include "serve_limits.h"

namespace idcard {
namespace serve {
namespace {

Endpoint endpointOf(const tcp::endpoint& from) {
    Endpoint to;
    to.port = from.port();
    to.v6 = from.address().is_v6();
    if (to.v6) {
        const auto bytes = from.address().to_v6().to_bytes();
        std::copy(bytes.begin(), bytes.end(), to.address.begin());
    } else {
        const auto bytes = from.address().to_v4().to_bytes();
        std::copy(bytes.begin(), bytes.end(), to.address.begin());
    }
    return to;
}

bool sameEnd(const Endpoint& a, const Endpoint& b) { return a.v6 == b.v6 && a.port == b.port && a.address == b.address; }

bool portTaken(const beast::error_code& ec) {
    // Another socket with exclusive use of the port makes bind fail with
    // "access denied" on Windows.
    return ec == net::error::address_in_use || ec == net::error::access_denied;
}

// Opens and binds `acceptor` on `endpoint`, with no other program allowed on
// the same address and port.
beast::error_code bindExclusive(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
    beast::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
#ifdef _WIN32
    if (!ec) {
        BOOL exclusive = TRUE;
        setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                   sizeof exclusive);
    }
#endif
    if (!ec) acceptor.bind(endpoint, ec);
    if (ec) {
        beast::error_code ignored;
        acceptor.close(ignored);
    }
    return ec;
}

}  // namespace

Listener::Listener(net::io_context& io, Shared& shared)
    : io_(io),
      shared_(shared),
      strand_(net::make_strand(io)),
      acceptor_(strand_),
      twin_(strand_),
      retry_(strand_),
      placeWait_(strand_) {}

bool Listener::listen(ServerConfig& config, ListenError* error) {
    beast::error_code ec;
    const net::ip::address address = net::ip::make_address(config.address, ec);
    if (ec || !address.is_loopback()) {
        error->message = "the service listens on 127.0.0.1 or ::1 only, not " + config.address;
        return false;
    }
    const net::ip::address other = address.is_v4() ? net::ip::address(net::ip::address_v6::loopback())
                                                    : net::ip::address(net::ip::address_v4::loopback());
    const auto inUse = [&](const net::ip::address& where, unsigned port) {
        error->portInUse = true;
        error->message = "port " + std::to_string(port) + " is already in use on " + where.to_string() +
                         " (another idcard serve, or another program); stop that program, or choose another port "
                         "with --port";
        return false;
    };
    // With --port 0 the port is chosen on the address, then held on the
    // other one too: a few tries, should another program have it there.
    for (int attempt = 0;; ++attempt) {
        ec = bindExclusive(acceptor_, tcp::endpoint(address, static_cast<unsigned short>(config.port)));
        if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
        if (ec) {
            if (portTaken(ec)) return inUse(address, config.port);
            error->message =
                "cannot listen on " + config.address + " port " + std::to_string(config.port) + ": " + ec.message();
            return false;
        }
        const unsigned short chosen = acceptor_.local_endpoint().port();
        ec = bindExclusive(twin_, tcp::endpoint(other, chosen));
        if (!portTaken(ec)) break;  // held, or that loopback does not exist here
        beast::error_code ignored;
        acceptor_.close(ignored);
        if (config.port != 0 || attempt == 4) return inUse(other, chosen);
    }
    config.port = acceptor_.local_endpoint().port();

    if (config.peerOwners) {
        gate_.reset(new PeerGate(*config.peerOwners));
        // A connection of the service to itself shows whether the system
        // names connections' owners; it is looked up on the gate's thread,
        // so that the start does not wait for the system's table.
        ConnectionEnds own;
        probeClient_.connect(acceptor_.local_endpoint(), ec);
        if (!ec) {
            own.peer = endpointOf(probeClient_.local_endpoint(ec));
            own.local = endpointOf(acceptor_.local_endpoint());
            probe_ = own.peer;
        }
        const std::function<void(bool)> onPeerCheck = config.onPeerCheck;
        gate_->probe(own, [this, onPeerCheck](bool works) {
            beast::error_code ignored;
            probeClient_.close(ignored);
            if (onPeerCheck) onPeerCheck(works);
        });
    } else if (config.onPeerCheck) {
        config.onPeerCheck(false);
    }
    return true;
}

bool Listener::peerUserCheck() const { return gate_ && gate_->works(); }

void Listener::run() {
    net::dispatch(strand_, [this] { accept(); });
}

void Listener::close() {
    net::dispatch(strand_, [this] {
        beast::error_code ignored;
        acceptor_.close(ignored);
        twin_.close(ignored);
        retry_.cancel();
        placeWait_.cancel();
        waiting_.clear();
    });
}

// Keeps kAcceptsUnderWay accepts posted, unless connections wait for a
// place (or an accept error's pause runs): then accepting waits too.
void Listener::accept() {
    while (accepting_ < kAcceptsUnderWay && waiting_.empty() && !pausing_ && acceptor_.is_open()) {
        ++accepting_;
        acceptor_.async_accept(net::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
            --accepting_;
            if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
            if (ec) {
                // A persistent error (no sockets left, say) is tried again
                // after a pause that grows, not at once.
                backoff_ = std::min(backoff_ * 2 + std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
                pausing_ = true;
                retry_.expires_after(backoff_);
                retry_.async_wait([this](beast::error_code waited) {
                    pausing_ = false;
                    if (!waited) accept();
                });
                return;
            }
            backoff_ = std::chrono::milliseconds(0);
            admit(std::move(socket));
        });
    }
}

void Listener::admit(tcp::socket socket) {
    beast::error_code ec;
    ConnectionEnds ends;
    ends.peer = endpointOf(socket.remote_endpoint(ec));
    if (!ec) ends.local = endpointOf(socket.local_endpoint(ec));
    if (ec) return accept();  // gone already
    if (sameEnd(ends.peer, probe_)) {
        // The probe's own connection, closed unserved; once only, as a later
        // client may be given the same port.
        probe_ = Endpoint();
        return accept();
    }
    waiting_.push_back(Waiting{std::make_shared<HttpSession>(std::move(socket), shared_), ends});
    placeWaiting();
}

// Gives the waiting connections places in the order they came, until one
// has to wait for a place; accepting goes on once none waits.
void Listener::placeWaiting() {
    while (!waiting_.empty()) {
        const Waiting next = waiting_.front();
        const ConnectionRegistry::Admission admission = shared_.registry.admit(Clock::now(), next.session->closer());
        if (admission.id == 0 && admission.retryAt != Clock::time_point::max()) {
            // Every place is held by a connection still in its probation:
            // wait for the first to pass it.
            placeWait_.expires_at(admission.retryAt);
            placeWait_.async_wait([this](beast::error_code ec) {
                if (!ec && acceptor_.is_open()) placeWaiting();
            });
            return;
        }
        waiting_.pop_front();
        if (admission.id == 0) {
            next.session->refuseCrowded();
            continue;
        }
        next.session->start(Place(&shared_.registry, admission.id));
        if (gate_) {
            // The gate holds the session until it is judged: a request that
            // came first waits for that with no read under way.
            const std::shared_ptr<HttpSession> session = next.session;
            gate_->admit(next.ends, [session](Admission judgement) { session->judged(judgement); });
        } else {
            next.session->judged(Admission());
        }
    }
    accept();
}

}  // namespace serve
}  // namespace idcard
