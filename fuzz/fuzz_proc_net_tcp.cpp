// fuzz_proc_net_tcp.cpp - any text as the kernel's TCP table and status file
// (what the service reads through Wine to find a connection's owner): the
// search gives the same answers however the text is cut into pieces, a
// socket it finds is one a row names, and nothing it is fed crashes it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "serve/proc_net_tcp.h"

namespace {

using idcard::serve::Endpoint;
using idcard::serve::ProcTcpRow;
using idcard::serve::ProcTcpSearch;

void check(bool ok) {
    if (!ok) std::abort();
}

Endpoint endpointFrom(const std::uint8_t* bytes, bool v6) {
    Endpoint end;
    end.v6 = v6;
    for (std::size_t i = 0; i < (v6 ? 16u : 4u); ++i) end.address[i] = bytes[i];
    end.port = static_cast<std::uint16_t>(bytes[16] | (bytes[17] << 8));
    return end;
}

// Every uid the search gives for the socket, fed `text` in pieces of `piece`.
std::vector<long long> search(const std::string& text, bool v6, const std::vector<ProcTcpRow>& wanted, std::size_t piece) {
    ProcTcpSearch s(v6);
    std::vector<std::size_t> at;
    for (const ProcTcpRow& w : wanted) at.push_back(s.want(w.local, w.remote));
    bool done = false;
    for (std::size_t from = 0; from < text.size() && !done; from += piece)
        done = s.feed(text.data() + from, text.size() - from < piece ? text.size() - from : piece);
    if (!done) s.finish();
    std::vector<long long> uids;
    for (std::size_t i : at) uids.push_back(s.uid(i));
    return uids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 * 18 + 2) return 0;
    const bool v6 = data[0] & 1;
    const std::size_t piece = 1 + data[1] % 97;
    std::vector<ProcTcpRow> wanted(2);
    wanted[0].local = endpointFrom(data + 2, v6);
    wanted[0].remote = endpointFrom(data + 20, v6);
    const std::string text(reinterpret_cast<const char*>(data + 38), size - 38);
    // The rows the text holds, line by line; the second socket looked for is
    // the first row's (when there is one), so that finding is fed too.
    std::vector<ProcTcpRow> rows;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ProcTcpRow row;
        if (idcard::serve::parseProcTcpRow(text.substr(start, end - start), v6, &row)) rows.push_back(row);
        start = end + 1;
    }
    wanted[1] = rows.empty() ? wanted[0] : rows[0];
    const std::vector<long long> whole = search(text, v6, wanted, text.size() + 1);
    check(search(text, v6, wanted, piece) == whole);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (whole[i] < 0) continue;
        bool named = false;
        for (const ProcTcpRow& row : rows)
            named = named || (row.uid == whole[i] && row.local.port == wanted[i].local.port &&
                              row.remote.port == wanted[i].remote.port && row.state != 6 && row.inode != 0);
        check(named);
    }
    const long long uid = idcard::serve::statusUid(text);
    check(uid >= -1 && uid <= 0xFFFFFFFFLL);
    return 0;
}
