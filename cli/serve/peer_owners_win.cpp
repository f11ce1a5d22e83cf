// peer_owners_win.cpp - the owner of a loopback connection's other end.
#include "peer_owners_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstring>

namespace idcard {
namespace serve {
namespace {

// The user SID of a process token, as bytes; empty when it cannot be read.
std::vector<unsigned char> tokenUser(HANDLE token) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) return {};
    const unsigned char* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

std::vector<unsigned char> processUser(DWORD pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return {};
    HANDLE token = nullptr;
    std::vector<unsigned char> user;
    if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
        user = tokenUser(token);
        CloseHandle(token);
    }
    CloseHandle(process);
    return user;
}

// The table of one address family; empty when the system gives none.
std::vector<unsigned char> tcpTable(ULONG family) {
    std::vector<unsigned char> table;
    DWORD size = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {  // the table may grow between the calls
        const DWORD result = GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE, family,
                                                 TCP_TABLE_OWNER_PID_ALL, 0);
        if (result == NO_ERROR) return table;
        if (result != ERROR_INSUFFICIENT_BUFFER) return {};
        table.assign(size + 1024, 0);
        size = static_cast<DWORD>(table.size());
    }
    return {};
}

std::uint16_t rowPort(DWORD port) { return ntohs(static_cast<u_short>(port)); }

// The owner of the row whose local end is `peer` and remote end `local`.
DWORD ownerPid(const Endpoint& peer, const Endpoint& local) {
    if (peer.v6 != local.v6) return 0;
    const std::vector<unsigned char> bytes = tcpTable(peer.v6 ? AF_INET6 : AF_INET);
    if (bytes.empty()) return 0;
    if (!peer.v6) {
        const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(bytes.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = table->table[i];
            if (rowPort(row.dwLocalPort) == peer.port && rowPort(row.dwRemotePort) == local.port &&
                std::memcmp(&row.dwLocalAddr, peer.address.data(), 4) == 0 &&
                std::memcmp(&row.dwRemoteAddr, local.address.data(), 4) == 0)
                return row.dwOwningPid;
        }
        return 0;
    }
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(bytes.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
        if (rowPort(row.dwLocalPort) == peer.port && rowPort(row.dwRemotePort) == local.port &&
            std::memcmp(row.ucLocalAddr, peer.address.data(), 16) == 0 &&
            std::memcmp(row.ucRemoteAddr, local.address.data(), 16) == 0)
            return row.dwOwningPid;
    }
    return 0;
}

}  // namespace

SystemPeerOwners::SystemPeerOwners() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        selfSid_ = tokenUser(token);
        CloseHandle(token);
    }
}

PeerOwner SystemPeerOwners::ownerOf(const Endpoint& peer, const Endpoint& local) {
    PeerOwner owner;
    owner.pid = ownerPid(peer, local);
    if (owner.pid == 0 || selfSid_.empty()) return owner;
    // A process whose token cannot be read (another user's, or one running
    // elevated while the service does not) is not known to be this user's.
    const std::vector<unsigned char> user = processUser(owner.pid);
    owner.user = user.empty() ? PeerUser::Other : user == selfSid_ ? PeerUser::Same : PeerUser::Other;
    return owner;
}

unsigned SystemPeerOwners::selfPid() { return GetCurrentProcessId(); }

}  // namespace serve
}  // namespace idcard
