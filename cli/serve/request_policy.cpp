// request_policy.cpp - routing and the security checks, in the order
// security.h gives them.
#include "request_policy.h"

#include <cctype>

#include "bridge_files.h"
#include "security.h"
#include "settings_page.h"
#include "token_text.h"

namespace idcard {
namespace serve {
namespace {

// Every refusal is built here. `route` stays None and the non-zero status is what tells the caller
// to refuse. Passing `corsOrigin` also switches the CORS headers on, so a page of that origin can
// read the error; left empty, the answer carries none.
Verdict refuse(int status, const char* code, const std::string& message, const std::string& corsOrigin = "") {
    Verdict verdict;
    verdict.status = status;
    verdict.code = code;
    verdict.message = message;
    verdict.cors = !corsOrigin.empty();
    verdict.corsOrigin = corsOrigin;
    return verdict;
}

// Transfer codings compare without regard to case, so "Chunked" passes. A list such as "gzip,
// chunked" fails on its length, since the whole value must be the one word.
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
    // Host is the one header whose absence is refused too; the counts below may be zero. The first
    // problem found is returned as the message, null when there is none.
    if (request.hostCount != 1) return "a request names exactly one Host";
    if (request.originCount > 1) return "a request names at most one Origin";
    if (request.authorizationCount > 1) return "a request sends at most one Authorization";
    if (request.openerCount > 1) return "a request names at most one Idcard-Opener";
    // Chunked framing and Content-Length each say where the body ends. With both present, two
    // readers of the same bytes could disagree on that, so the pair is refused rather than one
    // being preferred.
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

// One row per path, because judgeRequest() looks up the path first and compares the method later:
// a known path with the wrong method gets 405, not 404. The settings page and the bridge files
// have no row; they are matched by their own lookups.
const RouteEntry kRoutes[] = {
    {"/v1/health", "GET", Route::Health},
    {"/v1/status", "GET", Route::Status},
    {"/v1/read", "POST", Route::Read},
    {"/v1/events", "GET", Route::Events},
    {"/v1/stop", "POST", Route::Stop},
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The percent-decoded value of `name` in the target's query; "" when absent
// or not well encoded.
std::string queryValue(const std::string& target, const std::string& name) {
    const std::size_t query = target.find('?');
    if (query == std::string::npos) return std::string();
    std::size_t at = query + 1;
    while (at <= target.size()) {
        std::size_t end = target.find_first_of("&#", at);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(at, end - at);
        // Comparing with the "=" included keeps "opener" from matching "openers=x". The first pair
        // that matches decides the result; later ones of the same name are not looked at.
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            std::string value;
            for (std::size_t i = name.size() + 1; i < pair.size(); ++i) {
                if (pair[i] != '%') {
                    value += pair[i];
                    continue;
                }
                // "%3A" gives high 3 and low 10, so 3 * 16 + 10 = 58, a colon. The bound makes
                // sure both digits lie inside this pair, and a bad high digit carries over to
                // `low`, so one test below covers both.
                const int high = i + 2 < pair.size() ? hexValue(pair[i + 1]) : -1;
                const int low = high < 0 ? -1 : hexValue(pair[i + 2]);
                if (low < 0) return std::string();
                value += static_cast<char>(high * 16 + low);
                // Skips the two digits; the loop's own step moves past the "%".
                i += 2;
            }
            return value;
        }
        if (end == target.size() || target[end] == '#') break;
        at = end + 1;
    }
    return std::string();
}

// The origins of the service itself: its bridge page's.
bool isOwnOrigin(const std::string& origin, unsigned port) {
    const std::string normal = normalOrigin(origin);
    const std::string suffix = ":" + std::to_string(port);
    return !normal.empty() &&
           (normal == "http://127.0.0.1" + suffix || normal == "http://localhost" + suffix || normal == "http://[::1]" + suffix);
}

// Status stays 0: a preflight is a request to go ahead with, and its answer names `corsOrigin`.
Verdict preflight(const std::string& corsOrigin) {
    Verdict verdict;
    verdict.route = Route::Preflight;
    verdict.cors = true;
    verdict.corsOrigin = corsOrigin;
    return verdict;
}

}  // namespace

// Without "?" or "#" the search gives npos and the whole target comes back. Nothing is
// percent-decoded, so "/v1/%72ead" is not "/v1/read".
std::string targetPath(const std::string& target) { return target.substr(0, target.find_first_of("?#")); }

bool knownPath(const std::string& path) {
    for (const RouteEntry& entry : kRoutes)
        if (path == entry.path) return true;
    return false;
}

// Returns at the first check that fails, so the order decides which error a caller sees. A new
// check has to go where its error may be revealed: after the Origin check only permitted origins
// and requests without one are left.
Verdict judgeRequest(const RequestFacts& request, const Policy& policy) {
    if (const char* problem = framingProblem(request)) return refuse(400, "bad_request", problem);
    if (!hostAllowed(request.host, policy.port))
        return refuse(421, "wrong_host", "the Host header must be 127.0.0.1, localhost or [::1] with this port");

    const std::string path = targetPath(request.target);
    const RouteEntry* entry = nullptr;
    // `entry` may stay null for a while. An unknown path is refused only after the Origin check,
    // so that a page not on the list gets 403 whether or not the endpoint exists.
    for (const RouteEntry& candidate : kRoutes)
        if (path == candidate.path) entry = &candidate;
    // Empty both when no Origin came and when it is malformed; in either case there is nothing to
    // name in a CORS header.
    const std::string sent = request.hasOrigin ? echoableOrigin(request.origin) : std::string();

    // The status and settings page judges its own requests (settings_page.h).
    if (SettingsPage::handles(path)) {
        Verdict verdict;
        verdict.route = Route::Settings;
        return verdict;
    }

    // The health answer tells any page and any program whether the service
    // runs and a reader is there, nothing more.
    if (entry && entry->route == Route::Health) {
        // An OPTIONS request without a usable Origin is no browser preflight and falls through to
        // the 405 below.
        if (request.method == "OPTIONS" && !sent.empty()) return preflight(sent);
        if (request.method != entry->method) return refuse(405, "method_not_allowed", "use GET for /v1/health", sent);
        Verdict verdict;
        verdict.route = Route::Health;
        verdict.cors = !sent.empty();
        verdict.corsOrigin = sent;
        return verdict;
    }

    static const char kNotAllowed[] =
        "this origin is not on the service's allowed list (--allow-origin, or allow_origins in settings.ini)";
    // The bridge page's requests come from the service's own origin, or with
    // no Origin at all (a same-origin GET), and name the origin they serve.
    // A page of any other origin cannot send the header without its Origin,
    // nor open a WebSocket with the service's Origin.
    const bool ownOrigin = request.hasOrigin && isOwnOrigin(request.origin, policy.port);
    std::string opener = request.opener;
    // The query is read only for a WebSocket from the service's own origin, and only when the
    // header is absent, so the header wins when both are there.
    if (opener.empty() && ownOrigin && request.websocketUpgrade) opener = queryValue(request.target, "opener");
    // A request with a foreign Origin is never taken as the bridge's, whatever opener it names; it
    // is judged by its Origin alone.
    const bool viaBridge = !opener.empty() && (ownOrigin || !request.hasOrigin);
    const std::string bridgeFor = viaBridge ? allowedOrigin(opener, policy.allowedOrigins) : std::string();
    if (viaBridge && bridgeFor.empty()) {
        Verdict refused = refuse(403, "forbidden_origin", kNotAllowed);
        refused.bridgeFor = normalOrigin(opener).empty() ? "?" : normalOrigin(opener);
        return refused;
    }

    // Past the refusal below, an empty `cors` means no Origin or the service's own one. The later
    // refusals rely on this to leave CORS headers out.
    const std::string cors =
        request.hasOrigin && !ownOrigin ? allowedOrigin(request.origin, policy.allowedOrigins) : std::string();
    if (request.hasOrigin && !ownOrigin && cors.empty()) {
        // The page may read that it is refused: its preflight passes, so that
        // the request itself reaches this refusal.
        if (entry && request.method == "OPTIONS" && !sent.empty()) return preflight(sent);
        return refuse(403, "forbidden_origin", kNotAllowed, sent);
    }

    // Comes before the opener check and the route table: loading the page's own files names no
    // opener, and they have no row in kRoutes, so further down they would end in 403 or 404.
    if (findBridgeFile(path)) {
        if (request.method != "GET") return refuse(405, "method_not_allowed", "use GET for " + path, cors);
        Verdict verdict;
        verdict.route = Route::BridgeFile;
        return verdict;
    }
    // The service's own origin is not permission in itself. Its requests count only on behalf of
    // an opener found on the allowlist.
    if (ownOrigin && !viaBridge)
        return refuse(403, "forbidden_origin", "the bridge page names the origin it serves (Idcard-Opener)", sent);
    if (!entry) return refuse(404, "not_found", "no such endpoint", cors);

    if (request.method == "OPTIONS") {
        // A preflight carries no credentials; only a browser's gets one.
        if (cors.empty()) return refuse(405, "method_not_allowed", "OPTIONS is for browsers' preflight requests");
        return preflight(cors);
    }
    if (request.method != entry->method)
        return refuse(405, "method_not_allowed", std::string("use ") + entry->method + " for " + entry->path, cors);

    // Stop needs the token from everyone, allowed pages included. For the other routes an allowed
    // Origin or opener stands in for it: a listed page may POST /v1/read without a token, while a
    // program sending neither must present one.
    if (entry->route == Route::Stop || (!request.hasOrigin && !viaBridge)) {
        const std::string presented = bearerToken(request.authorization);
        if (presented.empty())
            return refuse(401, "token_required", "send the service's token as 'Authorization: Bearer <token>'", cors);
        // Kept apart from the missing token so that a client can tell a wrong token from a
        // forgotten header; both are 401.
        if (!tokensEqual(presented, policy.token)) return refuse(401, "bad_token", "the token does not match", cors);
    }
    // Checked last, so a request without the needed token learns of that first and not of the
    // upgrade.
    if (entry->route == Route::Events && !request.websocketUpgrade)
        return refuse(426, "upgrade_required", "/v1/events is a WebSocket", cors);

    // For a bridge request `cors` is empty and `bridgeFor` is set; for a listed page it is the
    // other way round; for a program with the token both are empty.
    Verdict verdict;
    verdict.route = entry->route;
    verdict.cors = !cors.empty();
    verdict.corsOrigin = cors;
    verdict.bridgeFor = bridgeFor;
    return verdict;
}

}  // namespace serve
}  // namespace idcard
