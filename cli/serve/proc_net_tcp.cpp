// proc_net_tcp.cpp - reading the kernel's TCP tables and status file.
#include "proc_net_tcp.h"

#include <cstddef>
#include <cstdint>

namespace idcard {
namespace serve {
namespace {

// Finds the owning uid of given connections in the kernel's TCP table text, and reads this
// process's uid from its status text. A search is first told its connections through want, then
// fed the table in pieces of any size; feed rebuilds the lines, line matches each against the
// connections, and finish handles a last line without a line end. Connections must be added before
// the feeding, because rows already passed are not kept. The small parsers at the top are strict:
// one wrong character rejects the field.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `count` hex digits at `at` as a number; false when one is not a digit.
bool hexNumber(const std::string& text, std::size_t at, std::size_t count, std::uint64_t* value) {
    // Checked first, so the loop never reads past the text; callers ask for at most 8 digits,
    // which fit in 64 bits.
    if (at + count > text.size()) return false;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = hexValue(text[at + i]);
        if (digit < 0) return false;
        v = v * 16 + static_cast<unsigned>(digit);
    }
    *value = v;
    return true;
}

// "0100007F:1F90" (or 32 hex digits for IPv6) as an endpoint.
bool parseEnd(const std::string& field, bool v6, Endpoint* end) {
    const std::size_t words = v6 ? 4 : 1;
    // Exact length: 8 + 5 = 13 characters for IPv4, 32 + 5 = 37 for IPv6, the 5 being the colon
    // and four port digits.
    if (field.size() != words * 8 + 5 || field[words * 8] != ':') return false;
    end->v6 = v6;
    end->address.fill(0);
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t word = 0;
        if (!hexNumber(field, w * 8, 8, &word)) return false;
        // The lowest byte comes first: 0100007F gives 7F 00 00 01, which is 127.0.0.1. The port
        // needs no such turn: 1F90 is 8080.
        for (std::size_t b = 0; b < 4; ++b) end->address[w * 4 + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    std::uint64_t port = 0;
    if (!hexNumber(field, words * 8 + 1, 4, &port)) return false;
    end->port = static_cast<std::uint16_t>(port);
    return true;
}

bool decimal(const std::string& text, long long max, long long* value) {
    if (text.empty() || text.size() > 19) return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Tested after each digit: with the uid limit 4294967295, the text 4294967296 fails at its
        // last digit.
        if (v > max) return false;
    }
    *value = v;
    return true;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Runs of padding give no empty fields, so the column numbers used by the callers hold
        // however the kernel aligns a row.
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool sameEnd(const Endpoint& a, const Endpoint& b) { return a.v6 == b.v6 && a.port == b.port && a.address == b.address; }

const unsigned kTimeWait = 6;

}  // namespace

bool parseProcTcpRow(const std::string& line, bool v6, ProcTcpRow* row) {
    // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
    const std::vector<std::string> f = fields(line);
    // A row starts with its number and a colon, as in "0:"; the heading's "sl" has none and is
    // refused here.
    if (f.size() < 10 || f[0].empty() || f[0].back() != ':') return false;
    ProcTcpRow parsed;
    std::uint64_t state = 0;
    long long uid = 0, inode = 0;
    // Parsed into a local row, so the caller's row is untouched when any column fails.
    if (!parseEnd(f[1], v6, &parsed.local) || !parseEnd(f[2], v6, &parsed.remote) || f[3].size() != 2 ||
        !hexNumber(f[3], 0, 2, &state) || !decimal(f[7], 0xFFFFFFFFLL, &uid) ||
        !decimal(f[9], 0x7FFFFFFFFFFFFFFFLL, &inode))
        return false;
    parsed.state = static_cast<unsigned>(state);
    parsed.uid = uid;
    parsed.inode = static_cast<unsigned long long>(inode);
    *row = parsed;
    return true;
}

std::size_t ProcTcpSearch::want(const Endpoint& local, const Endpoint& remote) {
    wanted_.push_back(Wanted{local, remote, -1});
    return wanted_.size() - 1;
}

bool ProcTcpSearch::feed(const char* text, std::size_t size) {
    // Stops in mid-text once all are found; with nothing wanted it reads nothing and returns true.
    for (std::size_t i = 0; i < size && found_ < wanted_.size(); ++i) {
        if (text[i] != '\n') {
            // The rest of an overlong line is dropped up to its line end, so text without line
            // ends cannot grow the buffer further.
            if (partial_.size() < 4096) partial_ += text[i];  // no row is that long
            continue;
        }
        line(partial_);
        partial_.clear();
    }
    return found_ == wanted_.size();
}

void ProcTcpSearch::finish() {
    if (!partial_.empty()) line(partial_);
    partial_.clear();
}

long long ProcTcpSearch::uid(std::size_t index) const { return index < wanted_.size() ? wanted_[index].uid : -1; }

void ProcTcpSearch::line(const std::string& text) {
    // The remote end is the third field; its port the four digits after the
    // colon. A line whose remote port nobody looks for is not parsed.
    std::size_t at = 0;
    // Skips the row number and the local end, leaving `at` on the remote end.
    for (int field = 0; field < 2; ++field) {
        while (at < text.size() && text[at] == ' ') ++at;
        while (at < text.size() && text[at] != ' ') ++at;
    }
    while (at < text.size() && text[at] == ' ') ++at;
    const std::size_t colon = at + (v6_ ? 32 : 8);
    std::uint64_t port = 0;
    if (colon >= text.size() || text[colon] != ':' || !hexNumber(text, colon + 1, 4, &port)) return;
    bool candidate = false;
    // Only connections still without a uid count, so ports already settled cause no more full
    // parsing.
    for (const Wanted& w : wanted_) candidate = candidate || (w.uid < 0 && w.remote.port == port);
    if (!candidate) return;
    ProcTcpRow row;
    // A row in time-wait or with inode 0 has no socket behind it, so its uid must not be taken for
    // an owner's.
    if (!parseProcTcpRow(text, v6_, &row) || row.state == kTimeWait || row.inode == 0) return;
    for (Wanted& w : wanted_)
        if (w.uid < 0 && sameEnd(row.local, w.local) && sameEnd(row.remote, w.remote)) {
            // Setting the uid takes this entry out of later matches, so found_ counts it once; two
            // equal entries are both filled from the same row.
            w.uid = row.uid;
            ++found_;
        }
}

long long statusUid(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, 4, "Uid:") != 0) continue;
        const std::vector<std::string> f = fields(line.substr(4));
        long long uid = -1;
        // For "Uid: 1000 1000 1000 1001" the answer is 1001; a line without exactly four numbers
        // gives -1, and no later line is tried.
        if (f.size() != 4 || !decimal(f[3], 0xFFFFFFFFLL, &uid)) return -1;
        return uid;
    }
    return -1;
}

}  // namespace serve
}  // namespace idcard
