// log_capture.cpp - the bounded in-memory log behind qxTakeLog.
#include "log_capture.h"

#include <cstdio>
#include <cstring>

namespace qx {

void LogCapture::add(int level, const char* text, std::size_t length) {
    // The longest prefix, "-2147483648" and a tab, takes 12 characters plus the terminator.
    char prefix[16];
    const int n = std::snprintf(prefix, sizeof prefix, "%d\t", level);
    std::string line;
    line.reserve(static_cast<std::size_t>(n) + length + 1);
    line.append(prefix, static_cast<std::size_t>(n));
    line.append(text, length);
    line.push_back('\n');
    // The new line is already built, so running out of memory while building it costs no kept
    // line.
    if (lines_.size() >= kMaxLines) lines_.pop_front();
    lines_.push_back(std::move(line));
}

int LogCapture::take(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    if (size < 2) return 0;

    const std::size_t room = static_cast<std::size_t>(size) - 1;
    std::size_t used = 0;
    while (!lines_.empty()) {
        const std::string& line = lines_.front();
        // With size 10, room is 9: two 4-byte lines are taken and a third stays for the next call.
        if (used + line.size() <= room) {
            std::memcpy(buffer + used, line.data(), line.size());
            used += line.size();
        } else if (used == 0) {
            // With size 10, 8 bytes of the line are kept, '\n' goes to index 8 and the terminator
            // to index 9; with size 2 only the '\n' remains.
            std::memcpy(buffer, line.data(), room - 1);
            buffer[room - 1] = '\n';
            used = room;
        } else {
            break;
        }
        lines_.pop_front();
    }
    buffer[used] = '\0';
    return static_cast<int>(used);
}

LogCapture& logCapture() {
    static LogCapture capture;
    return capture;
}

}  // namespace qx
