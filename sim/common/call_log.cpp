// call_log.cpp - the bounded call log of the simulated DLLs.
#include "call_log.h"

#include <cstring>

namespace simlog {

namespace {
// Drops the older half of a log before an append would take it past 4 MiB, and copies text into
// fixed-size buffers.
const std::size_t kLogLimit = 4u << 20;
}

void append(std::string& log, const std::string& line) {
    if (log.size() + line.size() + 1 > kLogLimit) {
        // Cutting after a newline keeps the first remaining line whole; if none is found, the
        // entire log goes.
        const std::size_t cut = log.find('\n', log.size() / 2);
        log.erase(0, cut == std::string::npos ? log.size() : cut + 1);
    }
    log += line;
    log += '\n';
}

int copyOut(const std::string& text, char* buffer, int size) {
    if (buffer != nullptr && size > 0) {
        // One byte is kept for the terminator: "abcdef" with size 4 copies "abc" and returns 7.
        const std::size_t n = text.size() < static_cast<std::size_t>(size - 1) ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size() + 1);
}

}  // namespace simlog
