// request_policy.h - what the service does with a request before any work:
// which route it names, whether it is refused (and with which status and
// error code), and whether CORS headers go with the answer. Pure: it sees
// the request's method, target and headers as text (security.h has the
// rules).
#ifndef IDCARD_SERVE_REQUEST_POLICY_H
#define IDCARD_SERVE_REQUEST_POLICY_H

#include <string>
#include <vector>

namespace idcard {
namespace serve {

enum class Route { None, Status, Read, Events, Stop, Preflight };

struct RequestFacts {
    std::string method;  // "GET", "POST", "OPTIONS", ...
    std::string target;  // as sent, query included
    std::string host;
    bool hasOrigin = false;
    std::string origin;
    std::string authorization;
    bool websocketUpgrade = false;
    // How often each header came; a request names each at most once (Host
    // exactly once), since two values leave it open which one counts.
    int hostCount = 1;
    int originCount = 0;
    int authorizationCount = 0;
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
    bool cors = false;     // the Origin is allowed: answer with CORS headers for it
    std::string corsOrigin;  // then the allowlist's form of it, to name in them
};

// The path of a target without its query ("/v1/read?x" -> "/v1/read").
std::string targetPath(const std::string& target);
// Whether `path` names one of the service's endpoints.
bool knownPath(const std::string& path);

Verdict judgeRequest(const RequestFacts& request, const Policy& policy);

}  // namespace serve
}  // namespace idcard

#endif
