// peer_owners_win.cpp - the owners of loopback connections' other ends.
#include "peer_owners_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "proc_net_tcp.h"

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

// The owner of the row whose local end is `peer` and remote end `local`, in
// a table of the peer's address family.
DWORD ownerPid(const std::vector<unsigned char>& bytes, const Endpoint& peer, const Endpoint& local) {
    if (bytes.empty() || peer.v6 != local.v6) return 0;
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

// A Unix path as this process under Wine opens it: Wine's own conversion
// where it has one, else its drive Z:, which maps "/".
std::wstring winePath(const char* unixPath) {
    using DosFileName = WCHAR*(__cdecl*)(LPCSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto convert =
        kernel ? reinterpret_cast<DosFileName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")))
               : nullptr;
    if (convert) {
        if (WCHAR* dos = convert(unixPath)) {
            std::wstring path(dos);
            HeapFree(GetProcessHeap(), 0, dos);
            return path;
        }
    }
    std::wstring path = L"Z:";
    for (const char* c = unixPath; *c; ++c) path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return path;
}

// A file's whole text (the kernel's tables report no size: read to the end);
// "" when it cannot be read.
std::string readAll(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string text;
    std::vector<char> buffer(256 * 1024);
    DWORD got = 0;
    while (text.size() < 64u * 1024u * 1024u && ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
           got > 0)
        text.append(buffer.data(), got);
    CloseHandle(file);
    return text;
}

// An IPv4 end as an IPv6 socket's row names it (::ffff:a.b.c.d).
Endpoint v4Mapped(const Endpoint& v4) {
    Endpoint mapped;
    mapped.v6 = true;
    mapped.address[10] = mapped.address[11] = 0xFF;
    std::copy(v4.address.begin(), v4.address.begin() + 4, mapped.address.begin() + 12);
    mapped.port = v4.port;
    return mapped;
}

// Feeds a table to `search` as it is read, and stops reading once every
// socket looked for is found.
void searchTable(const std::wstring& path, ProcTcpSearch* search) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::vector<char> buffer(64 * 1024);
    DWORD got = 0;
    bool done = false;
    while (!done && ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0)
        done = search->feed(buffer.data(), got);
    if (!done) search->finish();
    CloseHandle(file);
}

bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

SystemPeerOwners::SystemPeerOwners() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        selfSid_ = tokenUser(token);
        CloseHandle(token);
    }
    wine_ = underWine();
    if (wine_) {
        selfUid_ = statusUid(readAll(winePath("/proc/self/status")));
        procTcp_ = winePath("/proc/net/tcp");
        procTcp6_ = winePath("/proc/net/tcp6");
    }
}

std::vector<PeerOwner> SystemPeerOwners::ownersOf(const std::vector<ConnectionEnds>& connections) {
    return wine_ ? fromProcTables(connections) : fromWindowsTable(connections);
}

std::vector<PeerOwner> SystemPeerOwners::fromWindowsTable(const std::vector<ConnectionEnds>& connections) {
    std::vector<unsigned char> v4, v6;
    bool readV4 = false, readV6 = false;
    std::map<DWORD, PeerUser> users;  // each process's token once a batch
    std::vector<PeerOwner> owners;
    for (const ConnectionEnds& c : connections) {
        std::vector<unsigned char>& table = c.peer.v6 ? v6 : v4;
        bool& read = c.peer.v6 ? readV6 : readV4;
        if (!read) {
            table = tcpTable(c.peer.v6 ? AF_INET6 : AF_INET);
            read = true;
        }
        PeerOwner owner;
        owner.pid = ownerPid(table, c.peer, c.local);
        if (owner.pid != 0 && !selfSid_.empty()) {
            const auto known = users.find(owner.pid);
            if (known != users.end()) {
                owner.user = known->second;
            } else {
                // A process whose token cannot be read (another user's, or one
                // running elevated while the service does not) is not known to
                // be this user's.
                const std::vector<unsigned char> user = processUser(owner.pid);
                owner.user = !user.empty() && user == selfSid_ ? PeerUser::Same : PeerUser::Other;
                users[owner.pid] = owner.user;
            }
        }
        owners.push_back(owner);
    }
    return owners;
}

std::vector<PeerOwner> SystemPeerOwners::fromProcTables(const std::vector<ConnectionEnds>& connections) {
    std::vector<long long> uids(connections.size(), -1);
    if (selfUid_ < 0) return std::vector<PeerOwner>(connections.size());
    ProcTcpSearch v4(false), v6(true);
    std::vector<std::size_t> at(connections.size());
    bool anyV4 = false, anyV6 = false;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        const ConnectionEnds& c = connections[i];
        at[i] = (c.peer.v6 ? v6 : v4).want(c.peer, c.local);
        (c.peer.v6 ? anyV6 : anyV4) = true;
    }
    if (anyV4) searchTable(procTcp_, &v4);
    // A program with an IPv6 socket reaches 127.0.0.1 as ::ffff:127.0.0.1:
    // its row is in the IPv6 table.
    std::vector<std::size_t> mappedAt(connections.size(), static_cast<std::size_t>(-1));
    for (std::size_t i = 0; i < connections.size(); ++i) {
        const ConnectionEnds& c = connections[i];
        if (!c.peer.v6) uids[i] = v4.uid(at[i]);
        if (!c.peer.v6 && uids[i] < 0) {
            mappedAt[i] = v6.want(v4Mapped(c.peer), v4Mapped(c.local));
            anyV6 = true;
        }
    }
    if (anyV6) searchTable(procTcp6_, &v6);
    std::vector<PeerOwner> owners(connections.size());
    for (std::size_t i = 0; i < connections.size(); ++i) {
        const long long uid = connections[i].peer.v6 ? v6.uid(at[i]) : uids[i] >= 0 ? uids[i] : v6.uid(mappedAt[i]);
        if (uid >= 0) owners[i].user = uid == selfUid_ ? PeerUser::Same : PeerUser::Other;
    }
    return owners;
}

unsigned SystemPeerOwners::selfPid() { return GetCurrentProcessId(); }

}  // namespace serve
}  // namespace idcard
