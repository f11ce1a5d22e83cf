// peer_owners_win.h - PeerOwners from the system. On Windows the TCP table
// with owner process ids (GetExtendedTcpTable, IPv4 and IPv6) names the
// process at the other end, and its token's user SID is compared with this
// process's. Under Wine that table names no owner (every row has process
// 0) and takes seconds to make with thousands of rows, so there the host's
// own tables are read instead, through Wine's mapping of Unix paths:
// /proc/net/tcp and /proc/net/tcp6 give each socket's owning uid,
// /proc/self/status the service's.
#ifndef IDCARD_SERVE_PEER_OWNERS_WIN_H
#define IDCARD_SERVE_PEER_OWNERS_WIN_H

#include <string>
#include <vector>

#include "peer_gate.h"

namespace idcard {
namespace serve {

class SystemPeerOwners : public PeerOwners {
public:
    SystemPeerOwners();
    std::vector<PeerOwner> ownersOf(const std::vector<ConnectionEnds>& connections) override;
    unsigned selfPid() override;
    // Whether the owners come from the host's /proc (the service runs under Wine).
    bool fromProc() const { return wine_; }

private:
    std::vector<PeerOwner> fromWindowsTable(const std::vector<ConnectionEnds>& connections);
    std::vector<PeerOwner> fromProcTables(const std::vector<ConnectionEnds>& connections);

    bool wine_ = false;
    long long selfUid_ = -1;             // under Wine: this process's uid, -1 when not known
    std::wstring procTcp_, procTcp6_;    // under Wine: the tables' paths as Windows sees them
    std::vector<unsigned char> selfSid_;  // empty when this process's user is not known
};

}  // namespace serve
}  // namespace idcard

#endif
