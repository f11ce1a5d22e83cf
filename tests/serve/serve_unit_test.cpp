// serve_unit_test.cpp - the pure parts of "idcard serve": its arguments, the
// Host/Origin/token rules and the request policy, the JSON answers, the
// token text, the event hub, the library thread, the
// connection places, the peer-user decision and the bridge page's files.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "args.h"
#include "serve/answer_json.h"
#include "serve/bridge_files.h"
#include "serve/connection_registry.h"
#include "serve/event_hub.h"
#include "serve/library_thread.h"
#include "serve/peer_gate.h"
#include "serve/request_policy.h"
#include "serve/security.h"
#include "serve/token_text.h"

namespace idcard {
namespace serve {
namespace {

const std::string kToken(64, 'a');

TEST(ServeArguments, OptionsAndTheirRules) {
    const ParseResult parsed = parseArguments({"serve", "--port", "0", "--allow-origin", "HTTP://LocalHost:8080",
                                               "--allow-origin=https://a.b", "--allow-origin", "null"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.command, Command::Serve);
    EXPECT_EQ(parsed.options.serve.port, 0u);
    EXPECT_EQ(parsed.options.serve.address, "127.0.0.1");
    EXPECT_EQ(parsed.options.serve.allowOrigins,
              (std::vector<std::string>{"http://localhost:8080", "https://a.b", "null"}));
    EXPECT_EQ(parseArguments({"serve"}).options.serve.port, 17600u);
    EXPECT_TRUE(parseArguments({"serve", "--address", "::1", "--print-token"}).options.serve.printToken);

    const struct {
        std::vector<std::string> args;
        const char* error;
    } refused[] = {
        {{"serve", "--port", "65536"}, "--port"},
        {{"serve", "--port", "-1"}, "--port"},
        {{"serve", "--port", "80a"}, "--port"},
        {{"serve", "--address", "0.0.0.0"}, "127.0.0.1 or ::1"},
        {{"serve", "--address", "192.168.1.5"}, "127.0.0.1 or ::1"},
        {{"serve", "--allow-origin", "*"}, "--allow-origin"},
        {{"serve", "--allow-origin", "http://a.b/path"}, "--allow-origin"},
        {{"serve", "--print-token=yes"}, "takes no value"},
        {{"read", "--port", "1"}, "belong to the serve command"},
    };
    for (const auto& c : refused) {
        const ParseResult result = parseArguments(c.args);
        EXPECT_FALSE(result.ok) << c.args.back();
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

TEST(ServeSecurity, HostMustBeLoopbackWithThePort) {
    const struct {
        const char* host;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:17600", true}, {"localhost:17600", true}, {"LocalHost:17600", true}, {"[::1]:17600", true},
        {"127.0.0.1", false}, {"127.0.0.1:80", false}, {"127.0.0.1:176000", false}, {"evil.example:17600", false},
        {"localhost.evil.example:17600", false}, {"127.0.0.2:17600", false}, {"[::1]", false}, {"", false},
        {"127.0.0.1:17600:17600", false}, {" 127.0.0.1:17600", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hostAllowed(c.host, 17600), c.allowed) << c.host;
}

TEST(ServeSecurity, OriginsInTheirNormalForm) {
    const struct {
        const char* text;
        const char* normal;
    } cases[] = {
        {"http://localhost:8080", "http://localhost:8080"}, {"HTTPS://Example.COM", "https://example.com"},
        {"http://127.0.0.1:1", "http://127.0.0.1:1"}, {"http://[::1]:8080", "http://[::1]:8080"},
        // Not web sites' origins, which the configuration may name.
        {"null", "null"}, {"NULL", "null"}, {"file://", "file://"}, {"app://desk", "app://desk"},
        {"tauri://localhost", "tauri://localhost"}, {"TAURI://LocalHost", "tauri://localhost"},
        {"chrome-extension://abcdefghijklmnopabcdefghijklmnop", "chrome-extension://abcdefghijklmnopabcdefghijklmnop"},
        {"app://desk:80", "app://desk:80"},
        // Never origins.
        {"*", ""}, {"http://*", ""}, {"http://", ""}, {"http://a.b/", ""}, {"http://a.b:0", ""},
        {"http://a.b:65536", ""}, {"http://a.b:08", ""}, {"http://a b", ""}, {"http://user@a.b", ""},
        {"http://a.b?x", ""}, {"file:///c:/page.html", ""}, {"file://host", ""}, {"app://", ""}, {"1app://x", ""},
        {"a_b://x", ""}, {"://x", ""}, {"null ", ""}, {"nul", ""}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalOrigin(c.text), c.normal) << c.text;
}

TEST(ServeSecurity, OriginsThatAreNotWebSitesAreFlaggedAndOnlyWellFormedOnesEchoed) {
    const struct {
        const char* origin;
        OriginKind kind;
    } kinds[] = {
        {"http://a.b", OriginKind::Web}, {"https://a.b:8443", OriginKind::Web}, {"null", OriginKind::Null},
        {"file://", OriginKind::Other}, {"app://desk", OriginKind::Other}, {"chrome-extension://x", OriginKind::Other},
        {"httpx://a.b", OriginKind::Other},
    };
    for (const auto& c : kinds) {
        EXPECT_EQ(originKind(c.origin), c.kind) << c.origin;
        EXPECT_EQ(originWarning(c.origin).empty(), c.kind == OriginKind::Web) << c.origin;
    }
    EXPECT_NE(originWarning("null").find("file"), std::string::npos);
    EXPECT_NE(originWarning("app://desk").find("app://desk"), std::string::npos);

    // A refusal names the origin as the browser sent it; a malformed value
    // (a header a program made up) is never repeated.
    EXPECT_EQ(echoableOrigin("https://His.Example.org"), "https://His.Example.org");
    EXPECT_EQ(echoableOrigin("null"), "null");
    const std::vector<std::string> bad = {"*", "https://a.b/x", "https://a.b\r\nSet-Cookie: x", "",
                                          "https://" + std::string(300, 'a')};
    for (const std::string& value : bad) EXPECT_EQ(echoableOrigin(value), "") << value;
}

TEST(ServeSecurity, OriginsComparedAsRfc6454SaysAndAnsweredInTheConfiguredForm) {
    const std::vector<std::string> list = {"http://localhost:8080", "https://desk.example", "http://[::1]:9000"};
    const struct {
        const char* sent;
        const char* answered;  // "" refused
    } cases[] = {
        {"http://localhost:8080", "http://localhost:8080"}, {"HTTP://LocalHost:8080", "http://localhost:8080"},
        {"https://DESK.example", "https://desk.example"}, {"https://desk.example:443", "https://desk.example"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"http://localhost:8081", ""}, {"https://localhost:8080", ""}, {"http://desk.example", ""},
        {"https://desk.example:444", ""}, {"http://localhost:8080.evil.example", ""}, {"http://localhost:08080", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(allowedOrigin(c.sent, list), c.answered) << c.sent;
    EXPECT_EQ(normalOrigin("http://a.b:80"), "http://a.b");
    EXPECT_EQ(normalOrigin("https://a.b:80"), "https://a.b:80");
}

TEST(ServeSecurity, TokensAndBearerValues) {
    EXPECT_TRUE(tokensEqual(kToken, kToken));
    for (const std::string& other : {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "b",
                                     "b" + std::string(63, 'a')})
        EXPECT_FALSE(tokensEqual(other, kToken)) << other;
    EXPECT_FALSE(tokensEqual("", ""));

    EXPECT_EQ(bearerToken("Bearer abc"), "abc");
    EXPECT_EQ(bearerToken("bearer   abc  "), "abc");
    EXPECT_EQ(bearerToken("Basic abc"), "");
    EXPECT_EQ(bearerToken("Bearer"), "");
    EXPECT_EQ(bearerToken("Bearer "), "");
    EXPECT_EQ(bearerToken("abc"), "");
}

TEST(ServeSecurity, OriginListFile) {
    std::vector<std::string> errors;
    const std::vector<std::string> origins =
        parseOriginList("# front desk\nhttp://localhost:8080\r\n\n  https://Desk.Example  \n*\nhttp://a.b/x", &errors);
    EXPECT_EQ(origins, (std::vector<std::string>{"http://localhost:8080", "https://desk.example"}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("line 5:", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("line 6:", 0), 0u) << errors[1];
}

TEST(ServePolicy, EveryRuleInItsOrder) {
    Policy policy;
    policy.port = 17600;
    policy.allowedOrigins = {"http://localhost:8080"};
    policy.token = kToken;
    const std::string host = "127.0.0.1:17600", ok = "http://localhost:8080", bearer = "Bearer " + kToken;
    const std::string evil = "http://evil.example";
    const struct {
        const char* method;
        const char* target;
        std::string host;
        bool hasOrigin;
        std::string origin;
        std::string authorization;
        bool upgrade;
        int status;
        const char* code;
        Route route;
        std::string cors;  // the origin the CORS headers name, "" none
    } cases[] = {
        {"GET", "/v1/status", host, false, "", bearer, false, 0, "", Route::Status, ""},
        {"GET", "/v1/status?x=1", host, false, "", bearer, false, 0, "", Route::Status, ""},
        {"POST", "/v1/read", host, true, ok, "", false, 0, "", Route::Read, ok},
        {"GET", "/v1/events", host, true, ok, "", true, 0, "", Route::Events, ok},
        {"GET", "/v1/events", host, false, "", bearer, true, 0, "", Route::Events, ""},
        {"POST", "/v1/stop", host, false, "", bearer, false, 0, "", Route::Stop, ""},
        {"OPTIONS", "/v1/read", host, true, ok, "", false, 0, "", Route::Preflight, ok},
        // Host first: even a good token does not pass a wrong Host.
        {"GET", "/v1/status", "evil.example:17600", false, "", bearer, false, 421, "wrong_host", Route::None, ""},
        {"GET", "/v1/status", "evil.example:17600", true, ok, "", false, 421, "wrong_host", Route::None, ""},
        {"GET", "/v1/health", "evil.example:17600", false, "", "", false, 421, "wrong_host", Route::None, ""},
        // Health for everyone: no token, any origin, which may read it.
        {"GET", "/v1/health", host, false, "", "", false, 0, "", Route::Health, ""},
        {"GET", "/v1/health?probe=1", host, false, "", "Bearer nonsense", false, 0, "", Route::Health, ""},
        {"GET", "/v1/health", host, true, evil, "", false, 0, "", Route::Health, evil},
        {"GET", "/v1/health", host, true, "null", "", false, 0, "", Route::Health, "null"},
        {"GET", "/v1/health", host, true, ok, "", false, 0, "", Route::Health, ok},
        {"GET", "/v1/health", host, true, "bad origin", "", false, 0, "", Route::Health, ""},
        {"OPTIONS", "/v1/health", host, true, evil, "", false, 0, "", Route::Preflight, evil},
        {"POST", "/v1/health", host, true, evil, "", false, 405, "method_not_allowed", Route::None, evil},
        // Origin next, token or not: the refused page may read the refusal,
        // and its preflight passes so that its request gets there.
        {"GET", "/v1/status", host, true, evil, bearer, false, 403, "forbidden_origin", Route::None, evil},
        {"POST", "/v1/read", host, true, "HTTP://Evil.Example", "", false, 403, "forbidden_origin", Route::None,
         "HTTP://Evil.Example"},
        {"GET", "/v1/events", host, true, evil, "", true, 403, "forbidden_origin", Route::None, evil},
        {"OPTIONS", "/v1/read", host, true, evil, "", false, 0, "", Route::Preflight, evil},
        {"OPTIONS", "/v1/other", host, true, evil, "", false, 403, "forbidden_origin", Route::None, evil},
        {"GET", "/v1/other", host, true, evil, "", false, 403, "forbidden_origin", Route::None, evil},
        {"GET", "/v1/status", host, true, "", bearer, false, 403, "forbidden_origin", Route::None, ""},
        {"GET", "/v1/status", host, true, "null", bearer, false, 403, "forbidden_origin", Route::None, "null"},
        {"GET", "/v1/status", host, true, "app://desk", bearer, false, 403, "forbidden_origin", Route::None,
         "app://desk"},
        {"GET", "/v1/status", host, true, "*", bearer, false, 403, "forbidden_origin", Route::None, ""},
        {"OPTIONS", "/v1/read", host, true, "http://a.b/x", "", false, 403, "forbidden_origin", Route::None, ""},
        // Routing.
        {"GET", "/v1/other", host, false, "", bearer, false, 404, "not_found", Route::None, ""},
        {"GET", "/v1/other", host, true, ok, "", false, 404, "not_found", Route::None, ok},
        {"GET", "/v1/read", host, false, "", bearer, false, 405, "method_not_allowed", Route::None, ""},
        {"OPTIONS", "/v1/read", host, false, "", bearer, false, 405, "method_not_allowed", Route::None, ""},
        // The token.
        {"GET", "/v1/status", host, false, "", "", false, 401, "token_required", Route::None, ""},
        {"GET", "/v1/status", host, false, "", "Bearer " + std::string(64, 'b'), false, 401, "bad_token", Route::None, ""},
        {"GET", "/v1/events", host, false, "", "", true, 401, "token_required", Route::None, ""},
        {"POST", "/v1/stop", host, true, ok, "", false, 401, "token_required", Route::None, ok},
        {"POST", "/v1/stop", host, true, ok, bearer, false, 0, "", Route::Stop, ok},
        // /v1/events without an upgrade.
        {"GET", "/v1/events", host, false, "", bearer, false, 426, "upgrade_required", Route::None, ""},
    };
    const auto factsOf = [](const auto& c) {
        RequestFacts facts;
        facts.method = c.method;
        facts.target = c.target;
        facts.host = c.host;
        facts.hasOrigin = c.hasOrigin;
        facts.origin = c.origin;
        facts.originCount = c.hasOrigin ? 1 : 0;
        facts.authorization = c.authorization;
        facts.authorizationCount = c.authorization.empty() ? 0 : 1;
        facts.websocketUpgrade = c.upgrade;
        return facts;
    };
    for (const auto& c : cases) {
        const Verdict verdict = judgeRequest(factsOf(c), policy);
        const std::string label = std::string(c.method) + " " + c.target + " host=" + c.host + " origin=" + c.origin;
        EXPECT_EQ(verdict.status, c.status) << label;
        EXPECT_EQ(verdict.code, c.code) << label;
        if (c.status == 0) {
            EXPECT_EQ(verdict.route, c.route) << label;
        }
        EXPECT_EQ(verdict.cors, !c.cors.empty()) << label;
        EXPECT_EQ(verdict.corsOrigin, c.cors) << label;
        EXPECT_EQ(verdict.message.find(kToken), std::string::npos) << label;
    }
}

// "null" and other schemes than http and https pass only where the
// configuration names them, each only itself; "*" in a list matches nothing.
TEST(ServePolicy, NullAndOtherSchemesOnlyWhenNamed) {
    Policy policy;
    policy.port = 17600;
    policy.token = kToken;
    const struct {
        std::vector<std::string> allowed;
        const char* origin;
        int status;
    } cases[] = {
        {{}, "null", 403},
        {{"null"}, "null", 0},
        {{"null"}, "file://", 403},
        {{"file://"}, "file://", 0},
        {{"file://"}, "null", 403},
        {{"app://desk"}, "app://desk", 0},
        {{"app://desk"}, "APP://DESK", 0},
        {{"app://desk"}, "app://desk2", 403},
        {{"app://desk"}, "http://desk", 403},
        {{"tauri://localhost"}, "http://localhost", 403},
        {{"chrome-extension://abc"}, "chrome-extension://abd", 403},
        {{"*"}, "http://a.b", 403},
        {{"*"}, "*", 403},
    };
    for (const auto& c : cases) {
        policy.allowedOrigins = c.allowed;
        RequestFacts facts;
        facts.method = "POST";
        facts.target = "/v1/read";
        facts.host = "127.0.0.1:17600";
        facts.hasOrigin = true;
        facts.origin = c.origin;
        facts.originCount = 1;
        const Verdict verdict = judgeRequest(facts, policy);
        EXPECT_EQ(verdict.status, c.status) << c.origin << " with " << (c.allowed.empty() ? "" : c.allowed[0]);
    }
}

// Headers that may come once, and the framing every reader of the request
// must agree on: refused before any other rule, whatever else is right.
TEST(ServePolicy, DuplicateHeadersAndTransferCodingsAreBadRequests) {
    Policy policy;
    policy.port = 17600;
    policy.allowedOrigins = {"http://localhost:8080"};
    policy.token = kToken;
    const struct {
        int hosts, origins, authorizations;
        std::vector<std::string> codings;
        bool contentLength;
        int status;
    } cases[] = {
        {1, 0, 1, {}, false, 0},
        {1, 0, 1, {"chunked"}, false, 0},
        {1, 0, 1, {" Chunked "}, false, 0},
        {0, 0, 1, {}, false, 400},
        {2, 0, 1, {}, false, 400},
        {1, 2, 1, {}, false, 400},
        {1, 0, 2, {}, false, 400},
        {1, 0, 1, {"chunked, identity"}, false, 400},
        {1, 0, 1, {"identity"}, false, 400},
        {1, 0, 1, {"gzip, chunked"}, false, 400},
        {1, 0, 1, {"chunked", "chunked"}, false, 400},
        {1, 0, 1, {""}, false, 400},
        {1, 0, 1, {"chunked"}, true, 400},
    };
    for (const auto& c : cases) {
        RequestFacts facts;
        facts.method = "GET";
        facts.target = "/v1/status";
        facts.host = "127.0.0.1:17600";
        facts.hostCount = c.hosts;
        facts.hasOrigin = c.origins > 0;
        facts.origin = "http://localhost:8080";
        facts.originCount = c.origins;
        facts.authorization = "Bearer " + kToken;
        facts.authorizationCount = c.authorizations;
        facts.transferEncodings = c.codings;
        facts.hasContentLength = c.contentLength;
        const Verdict verdict = judgeRequest(facts, policy);
        const std::string label = std::to_string(c.hosts) + " " + std::to_string(c.origins) + " " +
                                  std::to_string(c.authorizations) + " " + (c.codings.empty() ? "" : c.codings[0]);
        EXPECT_EQ(verdict.status, c.status) << label;
        if (c.status == 400) {
            EXPECT_EQ(verdict.code, "bad_request") << label;
        }
    }
}

// The bridge page, served on the service's own origin, names the origin of
// the page it serves; its requests are judged as that origin's. Nothing
// else may pass for it: another origin's page sends its own Origin, and a
// page of the service's origin that names no opener gets nothing.
TEST(ServePolicy, BridgeRequestsAreJudgedForTheOriginTheyServe) {
    Policy policy;
    policy.port = 17600;
    policy.allowedOrigins = {"http://desk.example"};
    policy.token = kToken;
    const std::string own = "http://127.0.0.1:17600", allowed = "http://desk.example", other = "http://evil.example";
    const std::string encoded = "?opener=http%3A%2F%2Fdesk.example";
    const struct {
        const char* method;
        std::string target;
        bool hasOrigin;
        std::string origin;
        std::string opener;  // the Idcard-Opener header
        bool upgrade;
        int status;
        Route route;
        std::string bridgeFor;  // as logged
        bool cors;  // the bridge's own requests are same-origin: no CORS but on a refusal
    } cases[] = {
        // The page's files: no token, no Origin; a foreign Origin is refused as ever.
        {"GET", "/bridge", false, "", "", false, 0, Route::BridgeFile, "", false},
        {"GET", "/bridge?x", false, "", "", false, 0, Route::BridgeFile, "", false},
        {"GET", "/bridge/bridge.js", false, "", "", false, 0, Route::BridgeFile, "", false},
        {"GET", "/bridge/bridge.css", true, own, "", false, 0, Route::BridgeFile, "", false},
        {"GET", "/bridge/bridge.js", true, allowed, "", false, 0, Route::BridgeFile, "", false},
        {"GET", "/bridge", true, other, "", false, 403, Route::None, "", true},
        {"POST", "/bridge", false, "", "", false, 405, Route::None, "", false},
        {"GET", "/bridge/", false, "", "", false, 404, Route::None, "", false},
        {"GET", "/bridge/../v1/status", false, "", "", false, 404, Route::None, "", false},
        {"GET", "/bridge/nothing.js", false, "", "", false, 404, Route::None, "", false},
        {"GET", "/bridgex", false, "", "", false, 404, Route::None, "", false},
        // Its calls: a same-origin GET has no Origin, a POST the service's own.
        {"GET", "/v1/status", false, "", allowed, false, 0, Route::Status, allowed, false},
        {"POST", "/v1/read", true, own, allowed, false, 0, Route::Read, allowed, false},
        {"POST", "/v1/read", true, "HTTP://LOCALHOST:17600", "HTTP://Desk.Example:80", false, 0, Route::Read, allowed,
         false},
        {"POST", "/v1/read", true, "http://[::1]:17600", allowed, false, 0, Route::Read, allowed, false},
        {"GET", "/v1/events" + encoded, true, own, "", true, 0, Route::Events, allowed, false},
        {"GET", "/v1/events?a=1&opener=http%3a%2f%2fdesk.example&b", true, own, "", true, 0, Route::Events, allowed,
         false},
        // An opener not on the list, or none, gets nothing.
        {"POST", "/v1/read", true, own, other, false, 403, Route::None, other, false},
        {"GET", "/v1/status", false, "", other, false, 403, Route::None, other, false},
        {"GET", "/v1/status", false, "", "null", false, 403, Route::None, "null", false},
        {"GET", "/v1/status", false, "", "http://a b", false, 403, Route::None, "?", false},
        {"POST", "/v1/read", true, own, "", false, 403, Route::None, "", true},
        {"GET", "/v1/events?opener=http%3A%2F%2Fevil.example", true, own, "", true, 403, Route::None, other, false},
        {"GET", "/v1/events?opener=http%3A%2F%2Fdesk.example%2", true, own, "", true, 403, Route::None, "", true},
        {"GET", "/v1/events", true, own, "", true, 403, Route::None, "", true},
        // The service's origin on another port is not its own.
        {"POST", "/v1/read", true, "http://127.0.0.1:17601", allowed, false, 403, Route::None, "", true},
        // Another origin's page cannot pass for the bridge: its Origin decides
        // (and it may read its refusal).
        {"POST", "/v1/read", true, other, allowed, false, 403, Route::None, "", true},
        {"GET", "/v1/events" + encoded, true, other, "", true, 403, Route::None, "", true},
        {"POST", "/v1/read", true, allowed, "http://evil.example", false, 0, Route::Read, "", true},
        // The query counts for the service's own WebSocket only: a plain GET
        // without Origin needs the token.
        {"GET", "/v1/status" + encoded, false, "", "", false, 401, Route::None, "", false},
        // Stopping takes the token, bridge or not.
        {"POST", "/v1/stop", true, own, allowed, false, 401, Route::None, "", false},
    };
    for (const auto& c : cases) {
        RequestFacts facts;
        facts.method = c.method;
        facts.target = c.target;
        facts.host = "127.0.0.1:17600";
        facts.hasOrigin = c.hasOrigin;
        facts.origin = c.origin;
        facts.originCount = c.hasOrigin ? 1 : 0;
        facts.opener = c.opener;
        facts.openerCount = c.opener.empty() ? 0 : 1;
        facts.websocketUpgrade = c.upgrade;
        const Verdict verdict = judgeRequest(facts, policy);
        const std::string label = std::string(c.method) + " " + c.target + " origin=" + c.origin + " opener=" + c.opener;
        EXPECT_EQ(verdict.status, c.status) << label << " " << verdict.message;
        if (c.status == 0) {
            EXPECT_EQ(verdict.route, c.route) << label;
        }
        if (c.status == 403) {
            EXPECT_EQ(verdict.code, "forbidden_origin") << label;
        }
        EXPECT_EQ(verdict.bridgeFor, c.bridgeFor) << label;
        EXPECT_EQ(verdict.cors, c.cors) << label;
    }

    RequestFacts twice;
    twice.method = "GET";
    twice.target = "/v1/status";
    twice.host = "127.0.0.1:17600";
    twice.opener = allowed;
    twice.openerCount = 2;
    EXPECT_EQ(judgeRequest(twice, policy).status, 400);
}

TEST(ServeBridge, ThePageAndItsFilesAreBuiltIn) {
    const struct {
        const char* path;
        const char* type;  // "" none
        const char* holds;
    } cases[] = {
        {"/bridge", "text/html; charset=utf-8", "<script type=\"module\" src=\"/bridge/bridge.js\">"},
        {"/bridge/bridge.html", "text/html; charset=utf-8", "<!doctype html>"},
        {"/bridge/bridge.js", "text/javascript; charset=utf-8", "event.source !== window.opener"},
        {"/bridge/bridge.css", "text/css; charset=utf-8", "body {"},
        {"/bridge/", "", ""},
        {"/bridge/x.js", "", ""},
        {"/bridge/bridge.js/", "", ""},
        {"/v1/bridge", "", ""},
    };
    for (const auto& c : cases) {
        const EmbeddedFile* file = findBridgeFile(c.path);
        if (!*c.type) {
            EXPECT_EQ(file, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(file, nullptr) << c.path;
        EXPECT_STREQ(bridgeContentType(*file), c.type) << c.path;
        const std::string bytes(reinterpret_cast<const char*>(file->bytes), file->size);
        EXPECT_NE(bytes.find(c.holds), std::string::npos) << c.path;
        EXPECT_EQ(bytes.find('\0'), std::string::npos) << c.path;
    }
}

TEST(ServeJson, TheLibrarysCardWithItsPhotoBecomesTheReadAnswerAndTheEvent) {
    const struct {
        const char* record;
        const char* card;   // as the answers hold it
        const char* photo;
    } cases[] = {
        // The library's layout: the photo last.
        {"{\"kind\":\"permit\",\"name\":\"x\",\"pass_number\":\"H1\",\"photo\":\"data:image/png;base64,AA+/==\"}",
         "{\"kind\":\"permit\",\"name\":\"x\",\"pass_number\":\"H1\"}", "\"data:image/png;base64,AA+/==\""},
        {"{\"kind\":\"resident\",\"name\":\"林\",\"photo\":null}", "{\"kind\":\"resident\",\"name\":\"林\"}", "null"},
        // Any other layout is read whole; a value that looks like the photo member stays a value.
        {"{\"kind\":\"resident\",\"photo\":\"data:x\",\"name\":\"y\"}", "{\"kind\":\"resident\",\"name\":\"y\"}", "\"data:x\""},
        {"{\"kind\":\"resident\",\"name\":\",\\\"photo\\\":null}\",\"photo\":null}",
         "{\"kind\":\"resident\",\"name\":\",\\\"photo\\\":null}\"}", "null"},
        {"{\"kind\":\"resident\",\"photo\":\"data:\\u0022\"}", "{\"kind\":\"resident\"}", "\"data:\\\"\""},
    };
    for (const auto& c : cases) {
        CardTexts texts;
        ASSERT_TRUE(cardTexts(c.record, &texts)) << c.record;
        EXPECT_EQ(texts.read, std::string("{\"card\":") + c.card + ",\"photo\":" + c.photo + "}") << c.record;
        EXPECT_EQ(texts.event, std::string("{\"type\":\"card\",\"card\":") + c.card + ",\"photo\":" + c.photo + "}")
            << c.record;
        EXPECT_EQ(texts.hasPhoto, std::string(c.photo) != "null") << c.record;
        EXPECT_FALSE(Json::parse(texts.event, nullptr, false).is_discarded()) << c.record;
    }
    CardTexts texts;
    for (const char* bad : {"", "{", "[]", "\"x\"", "{\"name\":\"x\",\"photo\":null}", "{\"kind\":1,\"photo\":null}",
                            "{\"kind\":\"resident\"}", "{\"kind\":\"resident\",\"photo\":1}",
                            "{\"kind\":\"resident\",\"photo\":null,\"photo\":null}"})
        EXPECT_FALSE(cardTexts(bad, &texts)) << bad;

    EXPECT_EQ(dumpJson(errorObject("busy", "wait")), "{\"error\":{\"code\":\"busy\",\"message\":\"wait\"}}");
    // Bytes that are not UTF-8 never throw out of the service.
    Json odd = Json::object();
    odd["v"] = std::string("a\xff" "b");
    EXPECT_EQ(dumpJson(odd), "{\"v\":\"a\xef\xbf\xbd" "b\"}");
}

TEST(ServeJson, ReaderInTheStatusAndItsEvents) {
    ReaderView lost;
    lost.connection = "com";
    lost.port = "COM3";
    ReaderView found;
    found.connection = "hid";
    found.present = true;
    EXPECT_EQ(dumpJson(readerObject(false, nullptr)), R"({"found":false,"connection":null,"port":null,"present":false})");
    EXPECT_EQ(dumpJson(readerObject(true, &lost)), R"({"found":true,"connection":"com","port":"COM3","present":false})");
    EXPECT_EQ(dumpJson(readerEvent(lost)),
              R"({"type":"reader_lost","reader":{"connection":"com","port":"COM3","present":false}})");
    EXPECT_EQ(dumpJson(readerEvent(found)),
              R"({"type":"reader_found","reader":{"connection":"hid","port":null,"present":true}})");
}

TEST(ServeToken, HexTextOfTheRandomBytes) {
    const unsigned char bytes[32] = {0x00, 0x01, 0xab, 0xff};
    const std::string text = tokenText(bytes, sizeof bytes);
    EXPECT_EQ(text.substr(0, 8), "0001abff");
    EXPECT_TRUE(isTokenText(text));
    EXPECT_FALSE(isTokenText(text.substr(1)));
    EXPECT_FALSE(isTokenText(std::string(64, 'A')));
    EXPECT_EQ(trimBlanks(" \t" + text + "\r\n"), text);
}

TEST(ServeEvents, HubReachesEveryAnnouncedSubscriberUntilRemoved) {
    EventHub hub;
    std::vector<std::string> a, b, c;
    const int first = hub.add([&](const EventHub::Message& m, bool) { a.push_back(*m); });
    const int second = hub.add([&](const EventHub::Message& m, bool) { b.push_back(*m); });
    EXPECT_NE(first, second);
    const auto text = [](const char* t) { return std::make_shared<const std::string>(t); };
    hub.broadcast(text("before"));  // pending subscribers hear nothing yet
    EXPECT_EQ(hub.announcePending().size(), 2u);
    hub.add([&](const EventHub::Message& m, bool) { c.push_back(*m); });
    hub.broadcast(text("one"));
    EXPECT_TRUE(hub.remove(first));
    EXPECT_FALSE(hub.remove(first));
    hub.broadcast(text("two"));
    EXPECT_EQ(a, (std::vector<std::string>{"one"}));
    EXPECT_EQ(b, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(hub.dropPending().size(), 1u);  // the third, never announced
    EXPECT_EQ(hub.size(), 1u);
}

TEST(ServeLibraryThread, JobsRunInTurnOnOneThreadAndBusyIsToldAtOnce) {
    LibraryThread library;
    std::promise<std::thread::id> first, second;
    library.post([&] { first.set_value(std::this_thread::get_id()); });
    library.post([&] { second.set_value(std::this_thread::get_id()); });
    const std::thread::id id = first.get_future().get();
    EXPECT_EQ(second.get_future().get(), id);
    EXPECT_NE(id, std::this_thread::get_id());

    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    library.post([&] { started.set_value(); released.wait(); });
    started.get_future().wait();
    std::atomic<bool> ran{false};
    EXPECT_FALSE(library.tryPost([&] { ran = true; }));  // one runs
    release.set_value();
    std::promise<void> after;
    library.post([&] { after.set_value(); });
    after.get_future().wait();
    EXPECT_FALSE(ran);
    // Once the thread is idle again, tryPost takes the job.
    std::promise<void> tried;
    bool taken = false;
    for (int i = 0; i < 200 && !taken; ++i) {
        taken = library.tryPost([&] { tried.set_value(); });
        if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(taken);
    tried.get_future().wait();

    // A job that throws ends, and the thread takes the next one.
    library.post([] { throw 1; });
    std::promise<void> next;
    library.post([&] { next.set_value(); });
    next.get_future().wait();
    EXPECT_TRUE(library.stop(std::chrono::milliseconds(1000)));
}

TEST(ServeLibraryThread, StopGivesUpOnAJobThatNeverEnds) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto library = std::make_unique<LibraryThread>();
    std::promise<void> started;
    library->post([&started, released] { started.set_value(); released.wait(); });
    started.get_future().wait();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(library->stop(std::chrono::milliseconds(100)));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    library.reset();  // returns: the thread was left to itself
    release->set_value();
}

// Places of the connections: each row is a step, and what it should give.
TEST(ServeConnections, SeparateLimitsAPerProcessBoundAndRoomMadeFromTheLongestWaiting) {
    using Clock = ConnectionRegistry::Clock;
    ConnectionLimits limits;
    limits.http = 3;
    limits.subscribers = 1;
    limits.unsentPerProcess = 2;
    limits.grace = std::chrono::milliseconds(500);
    ConnectionRegistry registry(limits);
    const Clock::time_point t0 = Clock::now();
    const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
    std::vector<int> closed;
    const auto closer = [&](int tag) { return [&closed, tag] { closed.push_back(tag); }; };

    const int a = registry.admit(7, at(0), closer(1));
    const int b = registry.admit(7, at(10), closer(2));
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_EQ(registry.admit(7, at(20), closer(3)), 0) << "a third unsent connection of process 7";
    registry.busy(b);  // b sent its request: 7 may open another
    const int c = registry.admit(7, at(30), closer(4));
    EXPECT_NE(c, 0);
    EXPECT_EQ(registry.httpCount(), 3u);

    // Full: nobody has waited beyond the grace yet, so the newcomer is refused...
    EXPECT_EQ(registry.admit(0, at(100), closer(5)), 0);
    EXPECT_TRUE(closed.empty());
    // ...later the longest waiting (a, unsent since 0) makes room; busy b never does.
    const int d = registry.admit(0, at(700), closer(6));
    EXPECT_NE(d, 0);
    EXPECT_EQ(closed, (std::vector<int>{1}));
    registry.leave(a);  // its session ends afterwards: nothing more to free
    EXPECT_EQ(registry.httpCount(), 3u);

    // Subscribers have their own limit and leave the HTTP places.
    EXPECT_TRUE(registry.subscribe(b, closer(7)));
    EXPECT_EQ(registry.httpCount(), 2u);
    EXPECT_EQ(registry.subscriberCount(), 1u);
    EXPECT_FALSE(registry.subscribe(c, closer(8))) << "over the subscriber limit";
    EXPECT_EQ(registry.httpCount(), 2u);
    registry.leave(b);
    EXPECT_EQ(registry.subscriberCount(), 0u);
    // Unknown processes (0) are not bounded per process, only overall.
    EXPECT_NE(registry.admit(0, at(800), closer(9)), 0);
    EXPECT_EQ(registry.closers().size(), 3u);
}

// A fake of the system's lookup: whatever the table and the token say.
class FakeOwners : public PeerOwners {
public:
    PeerOwner self;  // what the service's own connection shows
    PeerOwner peer;  // what every other connection shows
    PeerOwner ownerOf(const Endpoint& end, const Endpoint&) override { return end.port == kProbePort ? self : peer; }
    unsigned selfPid() override { return kSelfPid; }
    static const unsigned kSelfPid = 100;
    static const std::uint16_t kProbePort = 5000;
};

TEST(ServePeerGate, OtherUsersAreRefusedWhereTheSystemNamesOwnersAndTheUsualRulesHoldWhereItDoesNot) {
    const PeerOwner noOwner{0, PeerUser::Unknown};
    const PeerOwner sameSelf{FakeOwners::kSelfPid, PeerUser::Same};
    const struct {
        const char* label;
        PeerOwner self, peer;
        bool works, refused;
        unsigned pid;
    } cases[] = {
        {"check works, same user", sameSelf, {42, PeerUser::Same}, true, false, 42},
        {"check works, other user", sameSelf, {43, PeerUser::Other}, true, true, 43},
        {"check works, peer without owner", sameSelf, noOwner, true, true, 0},
        {"check works, peer whose user is unknown", sameSelf, {44, PeerUser::Unknown}, true, true, 44},
        {"no owners (Wine), other user's peer", noOwner, {43, PeerUser::Other}, false, false, 0},
        {"no owners, peer without owner", noOwner, noOwner, false, false, 0},
        {"own connection names another process", {99, PeerUser::Same}, {43, PeerUser::Other}, false, false, 0},
        {"own connection of an unknown user", {FakeOwners::kSelfPid, PeerUser::Unknown}, {43, PeerUser::Other}, false, false, 0},
    };
    for (const auto& c : cases) {
        FakeOwners owners;
        owners.self = c.self;
        owners.peer = c.peer;
        PeerGate gate(owners);
        Endpoint probe, server, peer;
        probe.port = FakeOwners::kProbePort;
        server.port = 17600;
        peer.port = 6000;
        EXPECT_EQ(gate.probe(probe, server), c.works) << c.label;
        EXPECT_EQ(gate.works(), c.works) << c.label;
        const Admission admission = gate.admit(peer, server);
        EXPECT_EQ(admission.refused, c.refused) << c.label;
        EXPECT_EQ(admission.pid, c.pid) << c.label;
    }
}

}  // namespace
}  // namespace serve
}  // namespace idcard
