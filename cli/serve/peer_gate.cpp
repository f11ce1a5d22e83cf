// peer_gate.cpp - the decision on a connection's peer.
#include "peer_gate.h"

namespace idcard {
namespace serve {

bool PeerGate::probe(const Endpoint& client, const Endpoint& server) {
    const PeerOwner self = owners_.ownerOf(client, server);
    works_ = self.pid != 0 && self.pid == owners_.selfPid() && self.user == PeerUser::Same;
    return works_;
}

Admission PeerGate::admit(const Endpoint& peer, const Endpoint& local) {
    Admission admission;
    if (!works_) return admission;  // the other rules alone
    const PeerOwner owner = owners_.ownerOf(peer, local);
    admission.pid = owner.pid;
    // Where the check works, a peer it cannot place is refused as well: the
    // process may have ended, or its token may not be read.
    admission.refused = owner.pid == 0 || owner.user != PeerUser::Same;
    return admission;
}

}  // namespace serve
}  // namespace idcard
