// qx_log.cpp - drains the capture of the reference qx.dll.
#include "qx_log.h"

#include <windows.h>

#include <cstdlib>

#include "qx_capture.h"

namespace testsupport {

// Fetches captured log text from qx.dll and splits it into level and text pairs that tests can
// compare, filter and print. takeQxLog empties the capture, so lines it returns are not returned
// again; linesContaining filters copies and leaves its input alone.
void PrintTo(const LogLine& line, std::ostream* os) { *os << "{" << line.level << ", \"" << line.text << "\"}"; }

std::vector<LogLine> takeQxLog() {
    std::vector<LogLine> lines;
    // Looks the module up without loading it or adding a reference.
    HMODULE qx = GetModuleHandleA("qx.dll");
    if (!qx) return lines;
    auto take = reinterpret_cast<decltype(&qxTakeLog)>(reinterpret_cast<void*>(GetProcAddress(qx, "qxTakeLog")));
    if (!take) return lines;
    std::string all;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const int n = take(buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) break;
        all.append(buffer.data(), static_cast<size_t>(n));
    }
    // Splitting waits until all chunks are joined, so a line cut by a chunk's end is whole again.
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(start, end - start);
        const size_t tab = line.find('\t');
        // "2\tabc" gives level 2 and text "abc"; further tabs stay in the text, and a line without
        // one is dropped.
        if (tab != std::string::npos) lines.push_back({std::atoi(line.substr(0, tab).c_str()), line.substr(tab + 1)});
        start = end + 1;
    }
    return lines;
}

std::vector<LogLine> linesContaining(const std::vector<LogLine>& lines, const std::string& part) {
    std::vector<LogLine> found;
    for (const LogLine& l : lines)
        if (l.text.find(part) != std::string::npos) found.push_back(l);
    return found;
}

}  // namespace testsupport
