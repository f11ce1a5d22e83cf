// request_policy.h - what the service does with a request before any work:
// which route it names, whether it is refused (and with which status and
// error code), and whether CORS headers go with the answer. Pure: it sees
// the request's method, target and headers as text (security.h has the
// rules).
//
// The bridge page (/bridge, bridge_files.h) is served on the service's own
// origin to a web page that opened it; its requests name that page's origin
// as the opener, and are judged as that origin's would be.
#ifndef IDCARD_SERVE_REQUEST_POLICY_H
#define IDCARD_SERVE_REQUEST_POLICY_H

#include <string>
#include <vector>

namespace idcard {
namespace serve {

enum class Route { None, Health, Status, Read, Events, Stop, Preflight, Settings, BridgeFile };

struct RequestFacts {
    std::string method;  // "GET", "POST", "OPTIONS", ...
    std::string target;  // as sent, query included
    std::string host;
    bool hasOrigin = false;
    std::string origin;
    std::string authorization;
    // The "Idcard-Opener" header: the bridge page names the origin it serves
    // (a WebSocket, which takes no header, names it in its query instead).
    std::string opener;
    bool websocketUpgrade = false;
    // How often each header came; a request names each at most once (Host
    // exactly once), since two values leave it open which one counts.
    int hostCount = 1;
    int originCount = 0;
    int authorizationCount = 0;
    int openerCount = 0;
    // The Transfer-Encoding headers' values as sent; only one, "chunked",
    // is understood the way every reader of the request understands it.
    std::vector<std::string> transferEncodings;
    bool hasContentLength = false;
};

struct Policy {
    unsigned port = 0;
    std::vector<std::string> allowedOrigins;  // normalOrigin() forms
    std::string token;
};

struct Verdict {
    Route route = Route::None;
    int status = 0;        // 0: go ahead with `route`; else refuse with this status
    std::string code;      // stable error code when refused, e.g. "forbidden_origin"
    std::string message;   // one line for a developer; never holds the token
    // CORS headers go with the answer, naming corsOrigin: the allowlist's form
    // of an allowed origin; for /v1/health, a refused origin's 403 and its
    // preflight, the origin as sent (that page may read the answer, which
    // tells it nothing but that it is refused).
    bool cors = false;
    std::string corsOrigin;
    // A request of the bridge page: the allowlist's form of the origin it
    // serves, or when refused the normal form of the origin it named ("?"
    // for none), for the log; no CORS headers, the bridge being same-origin.
    std::string bridgeFor;
};

// The path of a target without its query ("/v1/read?x" -> "/v1/read").
std::string targetPath(const std::string& target);
// Whether `path` names one of the service's endpoints.
bool knownPath(const std::string& path);

// In order: framing (400), Host (421), /v1/health for anyone (no Origin
// check, no token), the Origin (403, readable by the refused page), the
// route (404, 405), the token (401), the WebSocket upgrade (426).
Verdict judgeRequest(const RequestFacts& request, const Policy& policy);

}  // namespace serve
}  // namespace idcard

#endif
