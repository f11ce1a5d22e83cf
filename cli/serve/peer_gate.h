// peer_gate.h - only programs of the service's own user may call it. For
// every connection the owner of its other end (a process on this machine)
// is looked up and its user compared with the service's; a process of
// another user is refused whatever Origin or token it sends. Where the
// system names no owner for a connection (Wine gives every row of its TCP
// table the owner 0) the check cannot work: the service then goes by its
// other rules alone and says so. Which it is, is found once at start from a
// connection the service makes to itself. Pure: the lookup is behind
// PeerOwners (peer_owners_win.h is the system's).
#ifndef IDCARD_SERVE_PEER_GATE_H
#define IDCARD_SERVE_PEER_GATE_H

#include <array>
#include <cstdint>

namespace idcard {
namespace serve {

// One end of a TCP connection on this machine.
struct Endpoint {
    bool v6 = false;
    std::array<std::uint8_t, 16> address{};  // IPv4 in the first 4 bytes
    std::uint16_t port = 0;
};

enum class PeerUser { Unknown, Same, Other };

struct PeerOwner {
    unsigned pid = 0;  // 0: the system names no owner
    PeerUser user = PeerUser::Unknown;
};

class PeerOwners {
public:
    virtual ~PeerOwners() = default;
    // The process holding the `peer` end of a connection to `local`, and
    // whether it runs as the service's user.
    virtual PeerOwner ownerOf(const Endpoint& peer, const Endpoint& local) = 0;
    // This process's id, to recognise the service's own connection.
    virtual unsigned selfPid() = 0;
};

struct Admission {
    bool refused = false;  // another user's process, or one the working check cannot place
    unsigned pid = 0;      // the peer process, 0 when not known
};

class PeerGate {
public:
    explicit PeerGate(PeerOwners& owners) : owners_(owners) {}

    // Looks up the service's own connection to itself: the check works when
    // it names this process with this user.
    bool probe(const Endpoint& client, const Endpoint& server);
    bool works() const { return works_; }
    Admission admit(const Endpoint& peer, const Endpoint& local);

private:
    PeerOwners& owners_;
    bool works_ = false;
};

}  // namespace serve
}  // namespace idcard

#endif
