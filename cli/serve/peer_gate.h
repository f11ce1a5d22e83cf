// peer_gate.h - only programs of the service's own user may call it. For
// every connection the owner of its other end (a process on this machine)
// is looked up and its user compared with the service's; a peer of another
// user is refused whatever Origin or token it sends. The system's table is
// read once for every connection waiting to be judged, on the gate's own
// thread, so that neither the start nor the accepting of connections waits
// for it, and a busy table (thousands of time-wait rows) costs one read per
// batch, not one per connection. Whether the check works here is found at
// start from a connection the service makes to itself; until then
// connections wait for their turn, and where it does not work (no owner
// named) the service goes by its other rules alone and says so. Pure: the
// lookup is behind PeerOwners (peer_owners_win.h is the system's).
#ifndef IDCARD_SERVE_PEER_GATE_H
#define IDCARD_SERVE_PEER_GATE_H

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace idcard {
namespace serve {

// One end of a TCP connection on this machine.
struct Endpoint {
    bool v6 = false;
    std::array<std::uint8_t, 16> address{};  // IPv4 in the first 4 bytes
    std::uint16_t port = 0;
};

// A connection as this machine sees it from the service's side.
struct ConnectionEnds {
    Endpoint peer;   // the other program's end
    Endpoint local;  // the service's end
};

enum class PeerUser { Unknown, Same, Other };

struct PeerOwner {
    unsigned pid = 0;  // the owning process, 0 when the system names none
    PeerUser user = PeerUser::Unknown;
};

class PeerOwners {
public:
    virtual ~PeerOwners() = default;
    // The owners of the peer ends of `connections`, in their order, from one
    // look at the system's table; whether each runs as the service's user.
    virtual std::vector<PeerOwner> ownersOf(const std::vector<ConnectionEnds>& connections) = 0;
    // This process's id, to recognise the service's own connection.
    virtual unsigned selfPid() = 0;
};

struct Admission {
    bool refused = false;  // another user's program, or one the working check cannot place
    unsigned pid = 0;      // the peer process, 0 when not known
};

class PeerGate {
public:
    using Probed = std::function<void(bool works)>;
    using Judged = std::function<void(Admission admission)>;

    explicit PeerGate(PeerOwners& owners);
    ~PeerGate();  // ends its thread; judgements not yet given are dropped
    PeerGate(const PeerGate&) = delete;
    PeerGate& operator=(const PeerGate&) = delete;

    // Looks up the service's own connection to itself (`own`: its client end
    // as the peer) on the gate's thread: the check works when its owner is
    // this user (and, where the system names processes, this process).
    // `probed` is called there with the answer, before any judgement.
    void probe(const ConnectionEnds& own, Probed probed);
    // Whether the probe found the check working (false until it has).
    bool works() const;
    // Judges a connection on the gate's thread, with the others waiting:
    // `judged` gets its admission. Without a probe, or with the check found
    // not working, every connection is admitted.
    void admit(const ConnectionEnds& connection, Judged judged);

private:
    struct Waiting {
        ConnectionEnds ends;
        Judged judged;
    };
    void loop();

    PeerOwners& owners_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool probeAsked_ = false;
    bool probeDone_ = false;
    ConnectionEnds own_;
    Probed probed_;
    bool works_ = false;
    std::vector<Waiting> waiting_;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace serve
}  // namespace idcard

#endif
