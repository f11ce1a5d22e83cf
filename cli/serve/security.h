// security.h - who may call the local service. Pure: the checks work on the
// request's header values as text, with no sockets and no Windows calls.
//
// The rules, in order:
//   1. Host must name this machine's loopback with the service's port
//      (127.0.0.1, localhost or [::1]), so a page whose DNS name is rebound to
//      127.0.0.1 is refused: 421.
//   2. A request with an Origin header comes from a browser: the origin must
//      be in the allowlist, else 403. Allowed origins get CORS headers naming
//      that origin (never "*"). The refusal carries CORS headers for the
//      origin as sent, so that the page can read that it is not allowed, and
//      nothing else. "null" and origins of other schemes than http and https
//      (app://, tauri://, chrome-extension://, file://) are allowed only when
//      the configuration names them; "*" never is.
//   3. A request without Origin comes from a program: it must carry the
//      service's token as "Authorization: Bearer <token>", else 401.
//   4. The stop endpoint always needs the token, whatever the origin.
#ifndef IDCARD_SERVE_SECURITY_H
#define IDCARD_SERVE_SECURITY_H

#include <string>
#include <vector>

namespace idcard {
namespace serve {

// True when `host` (the Host header's value) is 127.0.0.1, localhost (any
// case) or [::1], followed by ":" and `port`.
bool hostAllowed(const std::string& host, unsigned port);

// The origin in the form browsers send it and the allowlist keeps it (RFC
// 6454's serialisation): scheme and host in lower case, a host, a port
// unless it is the scheme's default, no path. Web origins are "http" or
// "https" with a DNS name, an IPv4 address or a bracketed IPv6 address;
// besides them "null" (a page from a file, a sandboxed frame), "file://" and
// an origin of another scheme ("app://host", "chrome-extension://id"). ""
// when `text` is none of these ("*", a URL with a path, a user name).
std::string normalOrigin(const std::string& text);

enum class OriginKind {
    Web,    // http:// or https://
    Null,   // "null": every page from a file, every sandboxed frame
    Other,  // file:// or another scheme: an app, an extension, a web view
};
// The kind of a normalOrigin() form.
OriginKind originKind(const std::string& normal);

// Why an allowed origin that is not a web site's deserves a second look, in
// one line for the log (no newline); "" for a web origin.
std::string originWarning(const std::string& normal);

// The Origin header's value as sent, when it is a well-formed origin (of any
// kind), for the CORS headers of a refusal; "" otherwise, so that a
// malformed value is never echoed.
std::string echoableOrigin(const std::string& sent);

// The allowlist's entry for `origin`, compared as RFC 6454 compares origins
// (scheme, host and port; scheme and host without regard to case); "" when
// it is not allowed. CORS answers name this entry, not the text as sent.
std::string allowedOrigin(const std::string& origin, const std::vector<std::string>& allowlist);

// Compares a presented token with the service's in time that does not depend
// on where they differ. An empty `expected` never matches.
bool tokensEqual(const std::string& presented, const std::string& expected);

// The token of an "Authorization: Bearer <token>" value; "" for any other.
std::string bearerToken(const std::string& authorization);

// The allowlist file beside idcard.exe: one origin per line; blank lines and
// lines starting with "#" are skipped. Lines that are not an origin are
// reported in `errors` (with their line number) and left out.
std::vector<std::string> parseOriginList(const std::string& text, std::vector<std::string>* errors);

}  // namespace serve
}  // namespace idcard

#endif
