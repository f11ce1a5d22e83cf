// fuzz_plugin_ini.cpp - the values that decide where plugin.ini is and which
// port it names: any bytes as the library's own path (GBK, whose trail bytes
// include the backslash) split into its folder, and as the comport value or
// the name the port search wrote, cut to fit the 10-byte port buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "card_text.h"

namespace {

bool gbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

void check(bool ok) {
    if (!ok) std::abort();
}

// True when position `at` of path starts a character (is not a trail byte).
bool startsCharacter(const std::string& path, std::size_t at) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i == at) return true;
        if (gbkLead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            ++i;
            if (i == at) return false;
        }
    }
    return at == path.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);
    const std::size_t dir = cardtext::directoryLength(path, gbkLead);
    check(dir <= path.size());
    if (dir > 0) {
        // The folder ends before a real backslash, and no later one exists.
        check(path[dir] == '\\' && startsCharacter(path, dir));
        for (std::size_t i = dir + 1; i < path.size(); ++i) check(path[i] != '\\' || !startsCharacter(path, i));
    }

    // The port buffer: 10 bytes, filled from the input as the ini reader or
    // the vendor's search would, not always terminated.
    char port[10];
    std::memset(port, 'x', sizeof port);
    std::memcpy(port, data, size < sizeof port ? size : sizeof port);
    const std::size_t n = cardtext::portNameLength(port, sizeof port);
    check(n < sizeof port && std::memchr(port, '\0', n) == nullptr);
    check(n == sizeof port - 1 || port[n] == '\0');
    return 0;
}
