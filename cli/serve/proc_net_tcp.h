// proc_net_tcp.h - who owns a TCP connection on Linux, from the kernel's
// text tables: /proc/net/tcp (IPv4) and /proc/net/tcp6 give every socket's
// local and remote address, state, owning uid and inode; /proc/self/status
// gives this process's uid. Under Wine, where Windows' connection table
// names no owner, the service reads them through Wine's drive mapping.
// Pure: the texts in, the answers out.
#ifndef IDCARD_SERVE_PROC_NET_TCP_H
#define IDCARD_SERVE_PROC_NET_TCP_H

#include <cstddef>
#include <string>
#include <vector>

#include "peer_gate.h"

namespace idcard {
namespace serve {

struct ProcTcpRow {
    Endpoint local;
    Endpoint remote;
    unsigned state = 0;           // the kernel's TCP state (1 established, 6 time-wait, ...)
    long long uid = -1;
    unsigned long long inode = 0;  // 0: no socket holds the row any more (time-wait)
};

// One row of the table (a line after the heading); false when the line is
// not one. Addresses are as the kernel prints them on a little-endian
// machine (x86, x86-64, ARM): each 32-bit word in hex, least significant
// byte first.
bool parseProcTcpRow(const std::string& line, bool v6, ProcTcpRow* row);

// Looks for the owners of sockets in a table fed to it in pieces as it is
// read, and says when every one is found, so that the rest of the table
// (thousands of rows the kernel makes at some 2 us each) need not be read.
// Only lines whose remote port is one looked for are parsed whole.
class ProcTcpSearch {
public:
    explicit ProcTcpSearch(bool v6) : v6_(v6) {}

    // Looks for the live socket (not a time-wait row) whose local end is
    // `local` and remote end `remote`; its index for uid().
    std::size_t want(const Endpoint& local, const Endpoint& remote);
    // More of the table's text; true once every socket looked for is found.
    bool feed(const char* text, std::size_t size);
    // The end of the text (a last line without a line end counts).
    void finish();
    // The uid of the socket looked for under `index`; -1 when not found.
    long long uid(std::size_t index) const;

private:
    struct Wanted {
        Endpoint local, remote;
        long long uid;
    };
    void line(const std::string& text);

    bool v6_;
    std::vector<Wanted> wanted_;
    std::size_t found_ = 0;
    std::string partial_;
};

// The file-system uid (the fourth value of the "Uid:" line, the one a
// socket is created with) of /proc/self/status; -1 when there is none.
long long statusUid(const std::string& text);

}  // namespace serve
}  // namespace idcard

#endif
