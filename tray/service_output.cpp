// service_output.cpp - the service's listening line, port file and exit codes.
#include "service_output.h"

#include <cctype>

#include "exit_codes.h"

namespace idcard {
namespace tray {
namespace {

// Reads up to six digits, one more than a port can have, so that an overlong number is recognised
// as such and the value cannot overflow. The end position is set on failure too. "17600/" gives
// 17600 with end 5; "0", "65536" and "123456" give 0.
unsigned decimalPort(const std::string& text, std::size_t from, std::size_t* end) {
    unsigned long value = 0;
    std::size_t i = from;
    while (i < text.size() && i - from < 6 && std::isdigit(static_cast<unsigned char>(text[i])))
        value = value * 10 + static_cast<unsigned long>(text[i++] - '0');
    *end = i;
    if (i == from || i - from > 5 || value == 0 || value > 65535) return 0;
    return static_cast<unsigned>(value);
}

}  // namespace

unsigned listeningPort(const std::string& line) {
    static const std::string kPrefixes[] = {"idcard serve: listening on http://127.0.0.1:",
                                            "idcard serve: listening on http://[::1]:"};
    for (const std::string& prefix : kPrefixes) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::size_t end = 0;
        const unsigned port = decimalPort(line, prefix.size(), &end);
        if (port != 0 && end < line.size() && line[end] == '/') return port;
    }
    return 0;
}

unsigned portFileValue(const std::string& text) {
    std::size_t end = 0;
    const unsigned port = decimalPort(text, 0, &end);
    const std::string rest = text.substr(end);
    // One line end at most may follow the digits: "17600\r\n" gives 17600, while "17600 " and an
    // empty text give 0.
    if (port == 0 || (rest != "" && rest != "\n" && rest != "\r\n")) return 0;
    return port;
}

std::string exitMeaning(unsigned long code) {
    switch (code) {
    case kExitBadArgument:
        return "a bad argument";
    case kExitLibraryMissing:
        return "a maker's library (trendcote.dll or WltRS.dll) is missing beside recogn.dll, or of the other bitness";
    case kExitRecognMissing:
        return "recogn.dll is missing beside idcard.exe or does not load";
    case kExitHostLibraryMissing:
        return "qx.dll is missing or incomplete";
    case kExitBadCardFile:
        return "the simulated reader refused its card file";
    case kExitPortInUse:
        return "its port is in use";
    default:
        return "";
    }
}

}  // namespace tray
}  // namespace idcard
