// request_policy.cpp - routing and the security checks, in the order
// security.h gives them.
#include "request_policy.h"

#include <cctype>

#include "security.h"
#include "token_text.h"

namespace idcard {
namespace serve {
namespace {

Verdict refuse(int status, const char* code, const std::string& message, const std::string& corsOrigin = "") {
    Verdict verdict;
    verdict.status = status;
    verdict.code = code;
    verdict.message = message;
    verdict.cors = !corsOrigin.empty();
    verdict.corsOrigin = corsOrigin;
    return verdict;
}

bool isChunked(const std::string& value) {
    const std::string text = trimBlanks(value);
    static const char kChunked[] = "chunked";
    if (text.size() != sizeof kChunked - 1) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kChunked[i]) return false;
    return true;
}

// Headers that may come once only, and the one transfer coding understood.
const char* framingProblem(const RequestFacts& request) {
    if (request.hostCount != 1) return "a request names exactly one Host";
    if (request.originCount > 1) return "a request names at most one Origin";
    if (request.authorizationCount > 1) return "a request sends at most one Authorization";
    if (!request.transferEncodings.empty() &&
        (request.transferEncodings.size() != 1 || !isChunked(request.transferEncodings[0]) || request.hasContentLength))
        return "the only Transfer-Encoding understood is \"chunked\", alone and without Content-Length";
    return nullptr;
}

struct RouteEntry {
    const char* path;
    const char* method;
    Route route;
};

const RouteEntry kRoutes[] = {
    {"/v1/status", "GET", Route::Status},
    {"/v1/read", "POST", Route::Read},
    {"/v1/events", "GET", Route::Events},
    {"/v1/stop", "POST", Route::Stop},
};

}  // namespace

std::string targetPath(const std::string& target) { return target.substr(0, target.find_first_of("?#")); }

bool knownPath(const std::string& path) {
    for (const RouteEntry& entry : kRoutes)
        if (path == entry.path) return true;
    return false;
}

Verdict judgeRequest(const RequestFacts& request, const Policy& policy) {
    if (const char* problem = framingProblem(request)) return refuse(400, "bad_request", problem);
    if (!hostAllowed(request.host, policy.port))
        return refuse(421, "wrong_host", "the Host header must be 127.0.0.1, localhost or [::1] with this port");

    const std::string cors = request.hasOrigin ? allowedOrigin(request.origin, policy.allowedOrigins) : std::string();
    if (request.hasOrigin && cors.empty())
        return refuse(403, "forbidden_origin", "this origin is not in the service's allowlist (--allow-origin)");

    const std::string path = targetPath(request.target);
    const RouteEntry* entry = nullptr;
    for (const RouteEntry& candidate : kRoutes)
        if (path == candidate.path) entry = &candidate;
    if (!entry) return refuse(404, "not_found", "no such endpoint", cors);

    if (request.method == "OPTIONS") {
        // A preflight carries no credentials; only an allowed origin gets one.
        if (cors.empty()) return refuse(405, "method_not_allowed", "OPTIONS is for browsers' preflight requests");
        Verdict verdict;
        verdict.route = Route::Preflight;
        verdict.cors = true;
        verdict.corsOrigin = cors;
        return verdict;
    }
    if (request.method != entry->method)
        return refuse(405, "method_not_allowed", std::string("use ") + entry->method + " for " + entry->path, cors);

    if (entry->route == Route::Stop || !request.hasOrigin) {
        const std::string presented = bearerToken(request.authorization);
        if (presented.empty())
            return refuse(401, "token_required", "send the service's token as 'Authorization: Bearer <token>'", cors);
        if (!tokensEqual(presented, policy.token)) return refuse(401, "bad_token", "the token does not match", cors);
    }
    if (entry->route == Route::Events && !request.websocketUpgrade)
        return refuse(426, "upgrade_required", "/v1/events is a WebSocket", cors);

    Verdict verdict;
    verdict.route = entry->route;
    verdict.cors = !cors.empty();
    verdict.corsOrigin = cors;
    return verdict;
}

}  // namespace serve
}  // namespace idcard
