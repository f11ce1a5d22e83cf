// security.cpp - Host, Origin and token checks of the local service.
#include "security.h"

#include <cctype>
#include <cstddef>

#include "token_text.h"

namespace idcard {
namespace serve {
namespace {

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for a negative value, which a plain char above
    // 127 can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isPort(const std::string& s) {
    // The length limit comes before std::stol, which therefore cannot overflow or throw on the
    // digits left.
    if (s.empty() || s.size() > 5) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    const long value = std::stol(s);
    // Refusing a leading zero gives each port one spelling, so "0443" cannot stand beside "443" as
    // a different origin.
    return value >= 1 && value <= 65535 && s[0] != '0';
}

// A DNS name or an IPv4 address: letters, digits, "-" and "." only; or an
// IPv6 address in brackets.
bool isHostName(const std::string& s) {
    if (s.empty() || s.size() > 253) return false;
    if (s.front() == '[') {
        // At least one character is needed between the brackets; "[]" is refused.
        if (s.size() < 3 || s.back() != ']') return false;
        for (std::size_t i = 1; i + 1 < s.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(s[i])) && s[i] != ':' && s[i] != '.') return false;
        return true;
    }
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    return true;
}

// RFC 3986's scheme: a letter, then letters, digits, "+", "-" and ".".
bool isScheme(const std::string& s) {
    // Wide enough for schemes such as "chrome-extension", which originKind() then sorts under
    // Other.
    if (s.empty() || s.size() > 32 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

}  // namespace

// The port is required and must match as text, so "localhost" alone is refused. Searching for the
// last colon splits "[::1]:8080" into "[::1]" and "8080" despite the colons in the address.
bool hostAllowed(const std::string& host, unsigned port) {
    const std::string text = lower(host);
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.substr(colon + 1) != std::to_string(port)) return false;
    const std::string name = text.substr(0, colon);
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

std::string normalOrigin(const std::string& text) {
    const std::string s = lower(text);
    if (s == "null") return s;
    const std::size_t separator = s.find("://");
    if (separator == std::string::npos) return std::string();
    const std::string scheme = s.substr(0, separator);
    if (!isScheme(scheme)) return std::string();
    const std::string authority = s.substr(separator + 3);
    if (scheme == "file") return authority.empty() ? "file://" : std::string();
    std::string host = authority;
    std::string port;
    const std::size_t colon = authority.rfind(':');
    // A "]" after the last colon means that the colon belongs to an IPv6 address: "[::1]" has no
    // port, "[::1]:8080" has one. A colon with nothing after it fails in isPort().
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        port = authority.substr(colon + 1);
        if (!isPort(port)) return std::string();
        host = authority.substr(0, colon);
    }
    if (!isHostName(host)) return std::string();
    const bool defaultPort = (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    return port.empty() || defaultPort ? scheme + "://" + host : scheme + "://" + host + ":" + port;
}

// Expects a normalOrigin() result; the prefixes are compared in lower case only.
OriginKind originKind(const std::string& normal) {
    if (normal == "null") return OriginKind::Null;
    if (normal.compare(0, 7, "http://") == 0 || normal.compare(0, 8, "https://") == 0) return OriginKind::Web;
    return OriginKind::Other;
}

std::string originWarning(const std::string& normal) {
    switch (originKind(normal)) {
    case OriginKind::Web:
        return std::string();
    case OriginKind::Null:
        return "the allowed origin \"null\" is sent by every page opened from a file and by every sandboxed frame, "
               "whichever site or file it comes from: each of them can read cards";
    default:
        return "the allowed origin " + normal +
               " is not a web site's: any app, extension or web view that sends it can read cards";
    }
}

// Returns the text as sent because a browser compares the CORS header with its own spelling of the
// origin. What normalOrigin() accepts holds no blanks or line breaks, so the value stays within
// one header.
std::string echoableOrigin(const std::string& sent) { return normalOrigin(sent).empty() ? std::string() : sent; }

// Hands back the list's entry, not the request's text, and "" when nothing matches. Both sides are
// normalised for the comparison, so case and a default port make no difference.
std::string allowedOrigin(const std::string& origin, const std::vector<std::string>& allowlist) {
    const std::string normal = normalOrigin(origin);
    if (normal.empty()) return std::string();
    for (const std::string& allowed : allowlist)
        if (normalOrigin(allowed) == normal) return allowed;
    return std::string();
}

bool tokensEqual(const std::string& presented, const std::string& expected) {
    // Without this an empty presented token would equal an unset one: no bytes to compare and no
    // difference.
    if (expected.empty()) return false;
    // Every byte of the expected token is looked at whatever the presented
    // one holds, so the time taken tells nothing about a matching prefix.
    unsigned difference = presented.size() == expected.size() ? 0u : 1u;
    // The length flag set above is needed because the loop stops at the expected size: "abcd"
    // against "abc" differs in none of the three bytes compared. A shorter token is padded with
    // zeros instead of ending the loop early.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const unsigned char given = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0u;
        difference |= given ^ static_cast<unsigned char>(expected[i]);
    }
    return difference == 0;
}

std::string bearerToken(const std::string& authorization) {
    const std::string value = trimBlanks(authorization);
    // Seven is the length of "bearer " with its space. The scheme matches in any case, while the
    // token is cut from the original value and keeps its own.
    if (value.size() <= 7 || lower(value.substr(0, 7)) != "bearer ") return std::string();
    return trimBlanks(value.substr(7));
}

// One origin per line, with blank lines and "#" lines skipped. A bad line is reported and the rest
// still count. `errors` must not be null, and duplicates are kept.
std::vector<std::string> parseOriginList(const std::string& text, std::vector<std::string>* errors) {
    std::vector<std::string> origins;
    std::size_t start = 0;
    int lineNumber = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimBlanks(text.substr(start, end - start));
        // Counted before the skip below, so the numbers in the errors match the lines of the text.
        ++lineNumber;
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const std::string origin = normalOrigin(line);
        if (origin.empty()) errors->push_back("line " + std::to_string(lineNumber) + ": not an origin: " + line);
        else origins.push_back(origin);
    }
    return origins;
}

}  // namespace serve
}  // namespace idcard
