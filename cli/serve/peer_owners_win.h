// peer_owners_win.h - PeerOwners from the system: the TCP table with owner
// process ids (GetExtendedTcpTable, IPv4 and IPv6) names the process at the
// other end, and its token's user SID is compared with this process's.
#ifndef IDCARD_SERVE_PEER_OWNERS_WIN_H
#define IDCARD_SERVE_PEER_OWNERS_WIN_H

#include <vector>

#include "peer_gate.h"

namespace idcard {
namespace serve {

class SystemPeerOwners : public PeerOwners {
public:
    SystemPeerOwners();
    PeerOwner ownerOf(const Endpoint& peer, const Endpoint& local) override;
    unsigned selfPid() override;

private:
    std::vector<unsigned char> selfSid_;  // empty when this process's user is not known
};

}  // namespace serve
}  // namespace idcard

#endif
