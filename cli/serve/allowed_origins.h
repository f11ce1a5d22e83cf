// allowed_origins.h - the service's allowed origins from their sources:
// --allow-origin, which wins over settings.ini's allow_origins (the list
// given on the command line replaces the file's), and serve-origins.txt
// beside idcard.exe, which adds to either; and the log lines that tell an
// admin what they are. Pure.
#ifndef IDCARD_SERVE_ALLOWED_ORIGINS_H
#define IDCARD_SERVE_ALLOWED_ORIGINS_H

#include <string>
#include <vector>

namespace idcard {
namespace serve {

struct OriginSources {
    std::vector<std::string> commandLine;  // --allow-origin, normalOrigin() forms
    std::vector<std::string> settings;     // settings.ini's allow_origins
    std::vector<std::string> file;         // serve-origins.txt
};

// The allowlist, each origin once, in the order of its sources.
std::vector<std::string> allowedOrigins(const OriginSources& sources);

// A line per origin ("allowed origin X"), each followed by its warning when
// it is not a web site's ("warning: ..."); no newlines.
std::vector<std::string> originLines(const std::vector<std::string>& origins);

}  // namespace serve
}  // namespace idcard

#endif
