// allowed_origins.cpp - the allowlist put together, and its log lines.
#include "allowed_origins.h"

#include <algorithm>

#include "security.h"

namespace idcard {
namespace serve {

// Merges the origin lists into one allowlist, where a duplicate keeps its first place, and turns
// such a list into log lines.
std::vector<std::string> allowedOrigins(const OriginSources& sources) {
    std::vector<std::string> origins;
    const auto add = [&origins](const std::vector<std::string>& from) {
        for (const std::string& origin : from)
            if (std::find(origins.begin(), origins.end(), origin) == origins.end()) origins.push_back(origin);
    };
    // An empty command line list counts as not given, so the settings apply. With command line
    // {a}, settings {b} and file {a, c}, the result is a, c.
    add(sources.commandLine.empty() ? sources.settings : sources.commandLine);
    add(sources.file);
    return origins;
}

std::vector<std::string> originLines(const std::vector<std::string>& origins) {
    std::vector<std::string> lines;
    for (const std::string& origin : origins) {
        lines.push_back("allowed origin " + origin);
        const std::string warning = originWarning(origin);
        if (!warning.empty()) lines.push_back("warning: " + warning);
    }
    return lines;
}

}  // namespace serve
}  // namespace idcard
