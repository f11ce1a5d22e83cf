// serve_unit_test.cpp - the pure parts of "idcard serve": its arguments, the
// Host/Origin/token rules and the request policy, the JSON answers, the
// token text, the event hub, the library thread, the timers, the
// connection places, the live connections, the peer-user decision, the
// host's TCP tables, the request log and the bridge page's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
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
#include "serve/live_connections.h"
#include "serve/peer_gate.h"
#include "serve/proc_net_tcp.h"
#include "serve/request_policy.h"
#include "serve/security.h"
#include "serve/serve_log.h"
#include "serve/timer_thread.h"
#include "serve/token_text.h"

namespace idcard {
namespace serve {
namespace {

// Checks the serve command's parts mostly without a socket: tables of inputs and expected results
// go through the argument, origin, policy, JSON and log functions, and the threaded classes are
// driven by promises that hold a job until the check is done. Where a class takes its time from
// the caller, the tests pass made-up time points, so that limits of a second or a minute need no
// waiting. The peer checks run PeerGate over a fake table of owners, and small builders make the
// endpoints and request notes that the tables share. This token of 64 letters is the configured
// one wherever a test needs a token that passes the token rules.
const std::string kToken(64, 'a');

TEST(ServeArguments, OptionsAndTheirRules) {
    // Port 0 is a valid value and must stay apart from "not given", which yields 17600 as the
    // check on the bare command below shows. A parser that took 0 for unset would fail here.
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
        // A fragment that the message must contain, not the whole message, so that wording may
        // change while the user is still told which option or rule was broken.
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
    // One thing is wrong in each row. The ports cover the first value past 16 bits, a negative
    // number and digits followed by a letter, which a lenient number reader would take as 80. The
    // last row is a valid option given to the wrong command.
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
        // Two truths are compared with each other: the warning is empty exactly when the kind is
        // Web. A warning for a web origin fails the row just as a missing one for "null" does.
        EXPECT_EQ(originWarning(c.origin).empty(), c.kind == OriginKind::Web) << c.origin;
    }
    // The warning for "null" has to speak of files, since pages opened from a file are a
    // well-known source of that origin, and the one for another scheme has to name the origin it
    // is about.
    EXPECT_NE(originWarning("null").find("file"), std::string::npos);
    EXPECT_NE(originWarning("app://desk").find("app://desk"), std::string::npos);

    // A refusal names the origin as the browser sent it; a malformed value
    // (a header a program made up) is never repeated.
    EXPECT_EQ(echoableOrigin("https://His.Example.org"), "https://His.Example.org");
    EXPECT_EQ(echoableOrigin("null"), "null");
    // The echoed value goes into a response header, so one with a line break in it would start a
    // header of its own. The last value is well formed apart from its length of 308 characters,
    // which shows that there is an upper bound as well.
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
    // The default port is dropped for its own scheme and kept for the other: 80 disappears after
    // http but is a real difference after https.
    EXPECT_EQ(normalOrigin("http://a.b:80"), "http://a.b");
    EXPECT_EQ(normalOrigin("https://a.b:80"), "https://a.b:80");
}

// The wrong tokens are one character short, one too long, and wrong in just the last or just the
// first place. Together they rule out a comparison that stops at the shorter length or skips an
// end.
TEST(ServeSecurity, TokensAndBearerValues) {
    EXPECT_TRUE(tokensEqual(kToken, kToken));
    for (const std::string& other : {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "b",
                                     "b" + std::string(63, 'a')})
        EXPECT_FALSE(tokensEqual(other, kToken)) << other;
    // Two empty strings do not count as equal. Without this rule a policy whose token was never
    // set would accept a request that sends none.
    EXPECT_FALSE(tokensEqual("", ""));

    // The scheme word is matched in either case and blanks around the token are dropped. Another
    // scheme, a missing value and a bare token without the scheme all give the empty string, which
    // by the rule above can equal no token.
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

// The rows fix the order of the rules: Host, then the open health route, then Origin, then path
// and method, then the token, and last the upgrade that /v1/events needs. When a request breaks
// several rules, the first decides the status. An unknown path from a foreign origin is thus 403
// and not 404, so moving a rule changes what callers see.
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
        // Zero stands for a request that passes; any other value is the HTTP status of the
        // refusal, and the code beside it is the word that the answer carries.
        int status;
        const char* code;
        // Compared for passing requests only. The refused rows say None simply to fill the column.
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
    // Turns a row into the facts that the policy judges. A header's presence is kept apart from
    // its value because an Origin that is sent but empty must be refused, while a missing one
    // leaves the decision to the token. The count of Host headers is not set, so these rows also
    // depend on its default meaning exactly one.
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
        // The label names the row by its inputs. It leaves out the Authorization value, so two
        // rows that differ in the token alone print the same label.
        const std::string label = std::string(c.method) + " " + c.target + " host=" + c.host + " origin=" + c.origin;
        EXPECT_EQ(verdict.status, c.status) << label;
        EXPECT_EQ(verdict.code, c.code) << label;
        if (c.status == 0) {
            EXPECT_EQ(verdict.route, c.route) << label;
        }
        // The flag and the origin must go together: CORS headers are wanted exactly when there is
        // an origin to name. "bad origin" on the health route shows the other side: the request
        // passes, but the value is not echoed and no CORS headers go out.
        EXPECT_EQ(verdict.cors, !c.cors.empty()) << label;
        EXPECT_EQ(verdict.corsOrigin, c.cors) << label;
        // A refusal's message is sent to the caller, so the configured token must not turn up in
        // it in any row.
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
        // One policy serves all the rows, so its list is replaced each time. An empty list must
        // refuse "null" like any other origin that it does not name.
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
        // How often each header came. The policy gets the value once and the number beside it,
        // since the value alone could not show that a second header was there.
        int hosts, origins, authorizations;
        std::vector<std::string> codings;
        // A body length given together with a chunked coding is a bad request: two readers of the
        // same bytes could otherwise disagree about where the body ends.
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
    // Everything but the counts and codings is made to pass: the origin is an allowed one and the
    // token is right. A 400 can therefore come only from the column under test. The first rows
    // prove the base request good, with no coding at all and with "chunked", whose case and
    // surrounding blanks do not matter.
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
        // One element per Transfer-Encoding header. That is why {"chunked", "chunked"} and
        // {"chunked, identity"} are different rows, and why a single empty element still counts as
        // a header that was sent and is refused.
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
    // The allowed origin with its colon and slashes percent-encoded, as a query has to carry it.
    // The table also has the escapes in lower case and the parameter between others, and both must
    // decode to the same origin. An escape that is cut short ("%2" at the end) makes the request
    // count as one that names no opener.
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
    // The requests carry no token. Passing calls from the bridge show that an allowed opener
    // stands in for it, except for /v1/stop, which still answers 401.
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
        // Whatever the reason for a 403, be it a foreign Origin, a missing opener or one that is
        // not on the list, callers get the same code.
        if (c.status == 403) {
            EXPECT_EQ(verdict.code, "forbidden_origin") << label;
        }
        EXPECT_EQ(verdict.bridgeFor, c.bridgeFor) << label;
        EXPECT_EQ(verdict.cors, c.cors) << label;
    }

    // Idcard-Opener joins the headers that may come once. The opener here is the allowed one, so
    // nothing but the count of two can cause the 400.
    RequestFacts twice;
    twice.method = "GET";
    twice.target = "/v1/status";
    twice.host = "127.0.0.1:17600";
    twice.opener = allowed;
    twice.openerCount = 2;
    EXPECT_EQ(judgeRequest(twice, policy).status, 400);
}

// The lookup is by exact path: a trailing slash or an unknown name gives a null pointer, while
// "/bridge" and "/bridge/bridge.html" both lead to an HTML page.
TEST(ServeBridge, ThePageAndItsFilesAreBuiltIn) {
    const struct {
        const char* path;
        const char* type;  // "" none
        // A piece of text that the file must contain. It ties the path to the right content, and
        // for the script it also pins the check that messages come from the window that opened the
        // page.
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
        // An empty type marks a path without a file. The rest of the loop body reads through the
        // pointer, so these rows have to leave here.
        if (!*c.type) {
            EXPECT_EQ(file, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(file, nullptr) << c.path;
        EXPECT_STREQ(bridgeContentType(*file), c.type) << c.path;
        // The string is built from the stored size and not up to the first zero byte. If the size
        // counted a closing zero, the byte would be in the string, and the last check of the loop
        // would find it.
        const std::string bytes(reinterpret_cast<const char*>(file->bytes), file->size);
        EXPECT_NE(bytes.find(c.holds), std::string::npos) << c.path;
        EXPECT_EQ(bytes.find('\0'), std::string::npos) << c.path;
    }
}

// cardTexts splits the photo from the rest of the record and builds two texts from the parts: the
// answer to a read and the event for subscribers. They differ only in the event's leading type
// member. Both hold the card without its photo and the photo beside it, or null.
TEST(ServeJson, TheLibrarysCardWithItsPhotoBecomesTheReadAnswerAndTheEvent) {
    const struct {
        const char* record;
        // The card without its photo. One row has a name whose value contains the characters of a
        // photo member; a plain search for that text would cut the record in the middle of the
        // name.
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
        // The flag follows the photo member: null means that there is none.
        EXPECT_EQ(texts.hasPhoto, std::string(c.photo) != "null") << c.record;
        // With exceptions switched off by the last argument, the parser returns a discarded value
        // for bad text, so a broken event fails this check instead of ending the test by a throw.
        EXPECT_FALSE(Json::parse(texts.event, nullptr, false).is_discarded()) << c.record;
    }
    CardTexts texts;
    // Beside text that is not an object, a record is refused when the kind is missing or not a
    // string, and when the photo member is missing, of the wrong type or there twice. A missing
    // photo is thus not the same as a null one.
    for (const char* bad : {"", "{", "[]", "\"x\"", "{\"name\":\"x\",\"photo\":null}", "{\"kind\":1,\"photo\":null}",
                            "{\"kind\":\"resident\"}", "{\"kind\":\"resident\",\"photo\":1}",
                            "{\"kind\":\"resident\",\"photo\":null,\"photo\":null}"})
        EXPECT_FALSE(cardTexts(bad, &texts)) << bad;

    EXPECT_EQ(dumpJson(errorObject("busy", "wait")), "{\"error\":{\"code\":\"busy\",\"message\":\"wait\"}}");
    // Bytes that are not UTF-8 never throw out of the service.
    Json odd = Json::object();
    // The literal is in two parts because a hex escape takes in all the hex digits that follow it,
    // and "b" is one: written together it would be a single escape too large for a char.
    odd["v"] = std::string("a\xff" "b");
    // The stray byte is replaced by U+FFFD, which is EF BF BD in UTF-8. The bytes on either side
    // stay as they are.
    EXPECT_EQ(dumpJson(odd), "{\"v\":\"a\xef\xbf\xbd" "b\"}");
}

// The status and the events show a reader with the same members, except that the status adds
// "found". With no view to show, connection and port are null and present is false; an empty port,
// as for the HID reader, is also written as null.
TEST(ServeJson, ReaderInTheStatusAndItsEvents) {
    ReaderView lost;
    lost.connection = "com";
    lost.port = "COM3";
    ReaderView found;
    found.connection = "hid";
    found.present = true;
    EXPECT_EQ(dumpJson(readerObject(false, nullptr)), R"({"found":false,"connection":null,"port":null,"present":false})");
    EXPECT_EQ(dumpJson(readerObject(true, &lost)), R"({"found":true,"connection":"com","port":"COM3","present":false})");
    // The type of the event comes from the view itself: present false gives reader_lost, and true
    // gives reader_found.
    EXPECT_EQ(dumpJson(readerEvent(lost)),
              R"({"type":"reader_lost","reader":{"connection":"com","port":"COM3","present":false}})");
    EXPECT_EQ(dumpJson(readerEvent(found)),
              R"({"type":"reader_found","reader":{"connection":"hid","port":null,"present":true}})");
}

TEST(ServeToken, HexTextOfTheRandomBytes) {
    // The remaining 28 bytes are zero by the rules of the language, so the text has its full 64
    // characters. The first four cover a leading zero, which must keep both of its digits, and the
    // letters.
    const unsigned char bytes[32] = {0x00, 0x01, 0xab, 0xff};
    const std::string text = tokenText(bytes, sizeof bytes);
    EXPECT_EQ(text.substr(0, 8), "0001abff");
    EXPECT_TRUE(isTokenText(text));
    // A token text has exactly 64 characters in lower-case hex. Dropping the first leaves 63, and
    // the next line has the right length but capital letters; both are refused.
    EXPECT_FALSE(isTokenText(text.substr(1)));
    EXPECT_FALSE(isTokenText(std::string(64, 'A')));
    // Blanks and line ends around the text go, so a token read back from a file with a closing
    // line break equals the one that was written.
    EXPECT_EQ(trimBlanks(" \t" + text + "\r\n"), text);
}

// A new subscriber is pending until announcePending takes it up, and broadcasts pass it by in the
// meantime. The service can therefore prepare a subscriber's first message without an event
// overtaking it.
TEST(ServeEvents, HubReachesEveryAnnouncedSubscriberUntilRemoved) {
    EventHub hub;
    std::vector<std::string> a, b, c;
    // The hub compares only the times that it is given, so the clock's zero point serves as the
    // start and nothing has to be waited for.
    const EventHub::Clock::time_point t0{};
    const int first = hub.add([&](const EventHub::Message& m, bool) { a.push_back(*m); }, t0);
    const int second = hub.add([&](const EventHub::Message& m, bool) { b.push_back(*m); }, t0);
    EXPECT_NE(first, second);
    const auto text = [](const char* t) { return std::make_shared<const std::string>(t); };
    hub.broadcast(text("before"));  // pending subscribers hear nothing yet
    EXPECT_EQ(hub.announcePending().size(), 2u);
    hub.add([&](const EventHub::Message& m, bool) { c.push_back(*m); }, t0 + std::chrono::seconds(1));
    // The third subscriber was added one second after t0, so asking for those pending up to t0
    // leaves it out. It stays pending for the rest of the test and gets neither "one" nor "two".
    EXPECT_TRUE(hub.announcePending(t0).empty()) << "added later than asked";
    hub.broadcast(text("one"));
    EXPECT_TRUE(hub.remove(first));
    // Removing the same number twice is harmless, and the result tells whether this call was the
    // one that removed it.
    EXPECT_FALSE(hub.remove(first));
    hub.broadcast(text("two"));
    EXPECT_EQ(a, (std::vector<std::string>{"one"}));
    EXPECT_EQ(b, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(c.empty());
    // Pending subscribers count too: the second and the third are left. dropAll hands back both
    // and leaves the hub empty.
    EXPECT_EQ(hub.size(), 2u);
    EXPECT_EQ(hub.dropAll().size(), 2u);
    EXPECT_EQ(hub.size(), 0u);
}

TEST(ServeLibraryThread, JobsRunInTurnOnOneThreadAndBusyIsToldAtOnce) {
    LibraryThread library;
    std::promise<std::thread::id> first, second;
    library.post([&] { first.set_value(std::this_thread::get_id()); });
    library.post([&] { second.set_value(std::this_thread::get_id()); });
    // Waiting for the first id before the second is fine because the jobs are queued in turn.
    // Equal ids show a single worker, and the next check shows that it is not the calling thread.
    const std::thread::id id = first.get_future().get();
    EXPECT_EQ(second.get_future().get(), id);
    EXPECT_NE(id, std::this_thread::get_id());

    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    // The job reports that it runs and then blocks. The wait for "started" matters: it makes
    // certain that the worker is inside this job when tryPost is called.
    library.post([&] { started.set_value(); released.wait(); });
    started.get_future().wait();
    std::atomic<bool> ran{false};
    EXPECT_FALSE(library.tryPost([&] { ran = true; }));  // one runs
    release.set_value();
    std::promise<void> after;
    // This job is posted behind the blocked one. Jobs run in order, so if the refused one had been
    // queued after all, it would have run before this one ends, and "ran" would be true.
    library.post([&] { after.set_value(); });
    after.get_future().wait();
    EXPECT_FALSE(ran);
    // Once the thread is idle again, tryPost takes the job.
    std::promise<void> tried;
    bool taken = false;
    // "after" is set inside its job, so the caller may wake a moment before the worker counts as
    // idle and be refused once or twice. Up to 200 tries of 5 ms give it about a second.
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
    // The job outlives the LibraryThread object here. It therefore holds its own copy of the
    // shared future, whose state lives as long as a copy does, and does not rely on the library
    // object while it waits.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto library = std::make_unique<LibraryThread>();
    std::promise<void> started;
    library->post([&started, released] { started.set_value(); released.wait(); });
    started.get_future().wait();
    const auto begin = std::chrono::steady_clock::now();
    // The job cannot end before the release below, so stop has to give up after its 100 ms and say
    // so by returning false. The 5 seconds allowed next are slack for a loaded machine, not the
    // expected time.
    EXPECT_FALSE(library->stop(std::chrono::milliseconds(100)));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    library.reset();  // returns: the thread was left to itself
    // Set after the library object is gone, so that the thread left behind can finish its job and
    // does not stay blocked for the rest of the test run.
    release->set_value();
}

// A caller told of a job's end at once tries the next: the thread is free
// by then, every time (the answer is given after the job, not in it).
TEST(ServeLibraryThread, TheNextJobAfterAnAnswerIsNeverRefused) {
    LibraryThread library;
    int refused = 0;
    // The gap between answering and becoming free would be very short, so it takes many rounds to
    // hit it. The order is what is tested: if the second function ran before the worker was marked
    // idle, some of the 50,000 calls would be refused.
    for (int i = 0; i < 50000; ++i) {
        std::promise<void> answered;
        // The first function is the job and the second gives the answer once the job is over.
        // Setting the promise inside the job would bring back the short refusals that the retry
        // loop in the earlier test allows for.
        if (!library.tryPost([] {}, [&answered] { answered.set_value(); })) {
            ++refused;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        answered.get_future().wait();
    }
    EXPECT_EQ(refused, 0) << "of 50,000 jobs posted one after another";
    // No job is under way after the last answer, and then the running time is exactly zero,
    // whatever time is passed in.
    EXPECT_EQ(library.runningFor(LibraryThread::Clock::now()), LibraryThread::Clock::duration::zero());
}

TEST(ServeLibraryThread, HowLongTheJobUnderWayHasRun) {
    LibraryThread library;
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    library.post([&] {
        started.set_value();
        released.wait();
    });
    started.get_future().wait();
    // The sleep begins after the job has reported its start, so the job has run for at least these
    // 50 ms when the time is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto now = LibraryThread::Clock::now();
    EXPECT_GE(library.runningFor(now), std::chrono::milliseconds(50));
    // The caller supplies the time to measure against, so a job ten seconds old can be had without
    // waiting: the start is fixed and only "now" is moved.
    EXPECT_GE(library.runningFor(now + std::chrono::seconds(10)), std::chrono::seconds(10));
    release.set_value();
    EXPECT_TRUE(library.stop(std::chrono::milliseconds(2000)));
}

TEST(ServeTimers, JobsRunInTheOrderOfTheirTimesAndStopDropsTheRest) {
    TimerThread timers;
    std::mutex mutex;
    std::vector<std::string> ran;
    std::promise<void> last;
    // Makes a timer job that records its name. The name is captured by value because the parameter
    // is gone once this function returns, while the job runs later on the timer's thread. The list
    // is filled there and read here, hence the mutex.
    const auto note = [&](const char* what) {
        return [&, what] {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(what);
        };
    };
    // Taken once, so that the times are measured from the same point and the order does not depend
    // on how long the calls to at() take.
    const auto now = TimerThread::Clock::now();
    // The latest of the jobs that will run is added first, and an earlier one after it: the timer
    // must wake for the new earliest time and not sleep on until 60 ms. This job records itself
    // before it sets the promise, so the list is complete when the wait ends.
    timers.at(now + std::chrono::milliseconds(60), [&] {
        note("60 ms")();
        last.set_value();
    });
    timers.at(now + std::chrono::milliseconds(20), note("20 ms"));
    timers.at(now - std::chrono::seconds(1), note("past"));
    // Still waiting when stop is called. stop must drop it and return quickly rather than sit out
    // the hour, which the check on its duration shows.
    timers.at(now + std::chrono::hours(1), note("an hour"));
    last.get_future().wait();
    EXPECT_GE(TimerThread::Clock::now() - now, std::chrono::milliseconds(60));
    const auto began = TimerThread::Clock::now();
    timers.stop();
    EXPECT_LT(TimerThread::Clock::now() - began, std::chrono::seconds(5));
    // This time has already passed, so the job would run at once if the stopped timer still took
    // any. It must not appear in the list.
    timers.at(now, note("after stop"));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(ran, (std::vector<std::string>{"past", "20 ms", "60 ms"}));
}

// Places of the connections: the steps in order, and what each should give.
TEST(ServeConnections, SeparateLimitsRoomMadeFromTheLongestWaitingPastItsProbationAndAPerProcessBound) {
    using Clock = ConnectionRegistry::Clock;
    // Small limits make each step reachable with a few connections: three HTTP places, one
    // subscriber, and 250 ms in which a new or waiting connection cannot be closed to make room.
    ConnectionLimits limits;
    limits.http = 3;
    limits.subscribers = 1;
    limits.unsentPerProcess = 2;
    limits.probation = std::chrono::milliseconds(250);
    ConnectionRegistry registry(limits);
    const Clock::time_point t0 = Clock::now();
    const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
    std::vector<int> closed;
    // Each connection's close function records its tag, so the list tells who was closed and in
    // which order. The tag is held by value, the list by reference.
    const auto closer = [&](int tag) { return [&closed, tag] { closed.push_back(tag); }; };
    const auto admitted = [&](int ms, int tag) { return registry.admit(at(ms), closer(tag)).id; };

    const int a = admitted(0, 1);
    const int b = admitted(10, 2);
    const int c = admitted(20, 3);
    // Zero is the id of a connection that was not admitted; the ids of admitted ones differ from
    // it.
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(c, 0);
    EXPECT_EQ(registry.httpCount(), 3u);
    // Full, every one in its probation: the newcomer is told when to ask again.
    const ConnectionRegistry::Admission early = registry.admit(at(100), closer(4));
    // At 100 ms the three connections are 100, 90 and 80 ms old, all inside the 250 ms. Nobody is
    // closed, and the time to try again is when the oldest leaves its probation: 0 + 250.
    EXPECT_EQ(early.id, 0);
    EXPECT_EQ(early.retryAt, at(250)) << "a's probation ends then";
    EXPECT_TRUE(closed.empty());
    // Past it, the longest waiting (a) makes room at once.
    const int d = admitted(250, 4);
    EXPECT_NE(d, 0);
    EXPECT_EQ(closed, (std::vector<int>{1}));
    // The place of a went to d when a was closed. Its own leave, which comes later from its
    // session, must not free a place a second time, so the count stays at 3 for b, c and d.
    registry.leave(a);  // its session ends afterwards: nothing more to free
    EXPECT_EQ(registry.httpCount(), 3u);
    // A connection being answered never makes room; a served one waiting for
    // its next request does, counted from its answer.
    registry.busy(b);
    registry.busy(c);
    // The probation starts again with the answer: waiting since 300, c is protected until 550. d
    // came at 250 and is protected until 500, and b is busy and not counted at all, so the
    // earliest time is 500.
    registry.waiting(c, at(300));
    EXPECT_EQ(registry.admit(at(400), closer(5)).retryAt, at(500)) << "d's probation ends at 500, c's at 550";
    // With d busy as well, c is the only one that can make room, and the time to try again moves
    // from 500 to 550.
    registry.busy(d);
    EXPECT_EQ(registry.admit(at(400), closer(5)).retryAt, at(550));
    // Exactly at the end of c's probation its place can be taken, so the bound is inclusive. The
    // list then holds the tags of a and c.
    const int e = admitted(550, 5);
    EXPECT_NE(e, 0);
    EXPECT_EQ(closed, (std::vector<int>{1, 3}));
    registry.leave(c);
    // Every place being answered: nothing to wait for, the newcomer is refused.
    registry.busy(e);
    // b, d and e are being answered, so no time can be named at which a place will come free. The
    // largest time point stands for that, and a caller must treat it as a refusal and not as a
    // time to wait for.
    EXPECT_EQ(registry.admit(at(5000), closer(6)).retryAt, Clock::time_point::max());

    // Subscribers have their own limit and leave the HTTP places.
    EXPECT_TRUE(registry.subscribe(b, closer(7)));
    EXPECT_EQ(registry.httpCount(), 2u);
    EXPECT_EQ(registry.subscriberCount(), 1u);
    // A failed subscribe changes nothing: d keeps its HTTP place and the close function it had.
    EXPECT_FALSE(registry.subscribe(d, closer(8))) << "over the subscriber limit";
    EXPECT_EQ(registry.httpCount(), 2u);
    registry.leave(b);
    EXPECT_EQ(registry.subscriberCount(), 0u);
    // d and e are left. Newcomers that were refused left nothing behind, or their close functions
    // would be counted here too.
    EXPECT_EQ(registry.closers().size(), 2u);
}

TEST(ServeConnections, OneProcessHoldsOnlyItsShareOfConnectionsWithoutARequest) {
    using Clock = ConnectionRegistry::Clock;
    ConnectionLimits limits;
    // Two connections per process may be open without having sent a request. The other limits keep
    // their defaults.
    limits.unsentPerProcess = 2;
    ConnectionRegistry registry(limits);
    const Clock::time_point t0 = Clock::now();
    const auto admit = [&] { return registry.admit(t0, [] {}).id; };
    const int a = admit(), b = admit(), c = admit(), other = admit(), unknown = admit();
    EXPECT_TRUE(registry.identify(a, 7));
    EXPECT_TRUE(registry.identify(b, 7));
    EXPECT_FALSE(registry.identify(c, 7)) << "a third unsent connection of process 7";
    // After a failed identify the connection still has to be taken out by leave, as with one that
    // ends on its own.
    registry.leave(c);
    EXPECT_TRUE(registry.identify(other, 8));
    EXPECT_TRUE(registry.identify(unknown, 0)) << "a process the system does not name is bounded overall only";
    // Of process 7's connections only b is now without a request, so d is the second and fits. The
    // bound is on silent connections, not on how many a process may have open.
    registry.busy(a);  // a sent its request: 7 may open another
    const int d = admit();
    EXPECT_TRUE(registry.identify(d, 7));
}

// The end of the service: every live connection closed, none taken after,
// and the wait for the last one bounded.
TEST(ServeLiveConnections, CloseAllReachesEveryOneAndTheWaitIsBounded) {
    LiveConnections live;
    std::vector<int> closed;
    const int a = live.add([&] { closed.push_back(1); });
    const int b = live.add([&] { closed.push_back(2); });
    EXPECT_NE(a, b);
    // Removed before the end, so its close function is not called, and the list holds just the 2.
    live.remove(a);
    // closeAll asks the connections to close but does not take them out. b still counts until its
    // own remove, which is why the wait below first runs into its limit.
    live.closeAll();
    EXPECT_EQ(closed, (std::vector<int>{2}));
    // Zero again means "not taken". Without this rule a connection that came in during the
    // shutdown would be missed by closeAll and would hold up the wait.
    EXPECT_EQ(live.add([&] { closed.push_back(3); }), 0) << "a connection after the end began";
    const auto began = LiveConnections::Clock::now();
    EXPECT_FALSE(live.waitEmpty(began + std::chrono::milliseconds(50))) << "b has not ended";
    EXPECT_GE(LiveConnections::Clock::now() - began, std::chrono::milliseconds(50));
    // remove comes from another thread while waitEmpty sleeps, as it would from a session that is
    // ending. The wait must be woken by it; its limit of 10 seconds is only there to keep a
    // failure from hanging.
    std::thread ender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        live.remove(b);
    });
    EXPECT_TRUE(live.waitEmpty(LiveConnections::Clock::now() + std::chrono::seconds(10)));
    ender.join();
    EXPECT_EQ(live.size(), 0u);
}

// A fake of the system's lookup: whatever the table and the token say, and
// how often the table was read.
class FakeOwners : public PeerOwners {
public:
    // The two answers are told apart by the peer's port: kProbePort marks the service's own
    // connection. A test must not use that port for an ordinary peer.
    PeerOwner self;  // what the service's own connection shows
    PeerOwner peer;  // what every other connection shows
    std::atomic<int> reads{0};
    // Set at the start of the first lookup, so a test can wait until the gate is really inside it.
    // A promise can be set once, and ownersOf keeps to that by checking the counter.
    std::promise<void> firstRead;
    std::shared_future<void> release = std::shared_future<void>();  // the first read waits for it, if set
    // Returns one owner per connection in the order asked for, so the caller can match them by
    // position. The counter goes up before any waiting, so a read that is held up is already
    // counted.
    std::vector<PeerOwner> ownersOf(const std::vector<ConnectionEnds>& connections) override {
        if (reads++ == 0) {
            firstRead.set_value();
            if (release.valid()) release.wait();
        }
        std::vector<PeerOwner> owners;
        owners.reserve(connections.size());
        for (const ConnectionEnds& c : connections) owners.push_back(c.peer.port == kProbePort ? self : peer);
        return owners;
    }
    // The process id that the gate takes for its own. A probe that shows another id, such as the
    // 99 in one row, means that the table cannot be relied on.
    unsigned selfPid() override { return kSelfPid; }
    static const unsigned kSelfPid = 100;
    static const std::uint16_t kProbePort = 5000;
};

// Sets the ports and leaves the addresses at their defaults, because the fake looks at the peer's
// port and nothing else.
ConnectionEnds ends(std::uint16_t peerPort) {
    ConnectionEnds c;
    c.peer.port = peerPort;
    c.local.port = 17600;
    return c;
}

// Turns the gate's callback into a plain result. The function stays until the callback has given
// its value, so the reference to the local promise is good whether the gate calls back at once or
// from another thread.
Admission judgedNow(PeerGate& gate, const ConnectionEnds& connection) {
    std::promise<Admission> judged;
    gate.admit(connection, [&](Admission admission) { judged.set_value(admission); });
    return judged.get_future().get();
}

// The probe looks up the service's own connection first. Owners are trusted only if that shows the
// same user and either this process's id or 0 for a table without processes. After a good probe a
// peer must be positively of the same user; Other and Unknown are both refused. After a failed one
// nobody is refused, and no process id is passed on.
TEST(ServePeerGate, OtherUsersAreRefusedWhereTheSystemNamesOwnersAndTheUsualRulesHoldWhereItDoesNot) {
    const PeerOwner noOwner{0, PeerUser::Unknown};
    const PeerOwner sameSelf{FakeOwners::kSelfPid, PeerUser::Same};
    const PeerOwner sameUid{0, PeerUser::Same};  // the host's table: a uid, no process
    const struct {
        const char* label;
        PeerOwner self, peer;
        // Whether the probe succeeds, and whether the peer is turned away. No row has the second
        // without the first.
        bool works, refused;
        unsigned pid;
    } cases[] = {
        {"check works, same user", sameSelf, {42, PeerUser::Same}, true, false, 42},
        {"check works, other user", sameSelf, {43, PeerUser::Other}, true, true, 43},
        {"check works, peer without owner", sameSelf, noOwner, true, true, 0},
        {"check works, peer whose user is unknown", sameSelf, {44, PeerUser::Unknown}, true, true, 44},
        {"uids only (Wine), same user", sameUid, sameUid, true, false, 0},
        {"uids only (Wine), other user", sameUid, {0, PeerUser::Other}, true, true, 0},
        {"uids only (Wine), peer gone", sameUid, noOwner, true, true, 0},
        {"no owners, other user's peer", noOwner, {43, PeerUser::Other}, false, false, 0},
        {"no owners, peer without owner", noOwner, noOwner, false, false, 0},
        {"own connection names another process", {99, PeerUser::Same}, {43, PeerUser::Other}, false, false, 0},
        {"own connection of an unknown user", {FakeOwners::kSelfPid, PeerUser::Unknown}, {43, PeerUser::Other}, false,
         false, 0},
        {"own connection of another user", {0, PeerUser::Other}, {43, PeerUser::Other}, false, false, 0},
    };
    // A new fake and a new gate per row, so that one row's probe cannot affect the next. The gate
    // keeps using the fake, which is therefore declared first and destroyed last.
    for (const auto& c : cases) {
        FakeOwners owners;
        owners.self = c.self;
        owners.peer = c.peer;
        PeerGate gate(owners);
        std::promise<bool> probed;
        // Both steps are given without waiting in between. The admission has to be decided after
        // the probe, or rows with another user's peer could be judged before the gate knows
        // whether to refuse.
        gate.probe(ends(FakeOwners::kProbePort), [&](bool works) { probed.set_value(works); });
        const Admission admission = judgedNow(gate, ends(6000));  // waits for the probe
        EXPECT_EQ(probed.get_future().get(), c.works) << c.label;
        EXPECT_EQ(gate.works(), c.works) << c.label;
        EXPECT_EQ(admission.refused, c.refused) << c.label;
        EXPECT_EQ(admission.pid, c.pid) << c.label;
    }
    // Without a probe nothing is looked up.
    FakeOwners owners;
    owners.peer = {43, PeerUser::Other};
    PeerGate gate(owners);
    // Another user's peer is admitted here, and the read count stays at 0: until a probe is asked
    // for, the gate leaves the table alone and admits at once.
    EXPECT_FALSE(judgedNow(gate, ends(6000)).refused);
    EXPECT_EQ(owners.reads.load(), 0);
}

// Connections that come while the table is being read wait for the next
// read, all together: a slow table costs a read per batch, not one per
// connection, and nobody waits for it on the caller's side.
TEST(ServePeerGate, ConnectionsWaitingTogetherAreJudgedFromOneReadOfTheTable) {
    FakeOwners owners;
    owners.self = {FakeOwners::kSelfPid, PeerUser::Same};
    owners.peer = {42, PeerUser::Same};
    std::promise<void> release;
    // Must be set before the probe starts, since the first read looks at it. It holds that read
    // until the test lets go.
    owners.release = release.get_future().share();
    PeerGate gate(owners);
    gate.probe(ends(FakeOwners::kProbePort), [](bool) {});
    // Past this point the gate is inside its first read, so the connections that follow can no
    // longer be part of it.
    owners.firstRead.get_future().wait();  // the probe's read, held up
    const int count = 100;
    std::atomic<int> judged{0};
    std::promise<void> all;
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        gate.admit(ends(static_cast<std::uint16_t>(6000 + i)), [&](Admission admission) {
            EXPECT_FALSE(admission.refused);
            // The counter is atomic because this runs outside the test's control. Only the call
            // that brings it to 100 sets the promise, which may be set once.
            if (++judged == count) all.set_value();
        });
    // The table is still held up, so if admit waited for it the loop would never end; returning
    // within a second shows that the work is done elsewhere.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1)) << "admit() waited for the table";
    EXPECT_EQ(judged.load(), 0) << "judged before the probe";
    release.set_value();
    all.get_future().wait();
    // One read for the probe and one for the hundred connections queued behind it. A read per
    // connection would give 101.
    EXPECT_EQ(owners.reads.load(), 2) << "the probe's read and one for the hundred";
}

// Puts the address into the first four bytes in the order it is written, 127 first, and leaves the
// rest of the array at its default.
Endpoint v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port) {
    Endpoint end;
    end.address[0] = a;
    end.address[1] = b;
    end.address[2] = c;
    end.address[3] = d;
    end.port = port;
    return end;
}

// The address ::1, fifteen zero bytes and then a one. The flag matters as much as the bytes, since
// it keeps the address apart from an IPv4 one.
Endpoint v6Loopback(std::uint16_t port) {
    Endpoint end;
    end.v6 = true;
    end.address[15] = 1;
    end.port = port;
    return end;
}

// The kernel's tables as Linux prints them: the owner of the live row whose
// ends are the ones asked for, never a time-wait row's.
TEST(ServeProcTables, TheUidOfALiveSocketByItsEnds) {
    const std::string tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:44B0 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1845352 1 0 100 0 0 10 0\n"
        "   1: 0100007F:CB06 0100007F:44B0 06 00000000:00000000 03:000009D0 00000000     0        0 0 3 0\n"
        "   2: 0100007F:CB06 0100007F:44B0 01 00000000:00000000 00:00000000 00000000 65534        0 99121 1 0 20 4 30 10 -1\n"
        "   3: 0100007F:44B0 0100007F:CB06 01 00000000:00000000 00:00000000 00000000     0        0 99122 1 0 20 4 30 10 -1\n"
        "   4: 0100007F:D000 0100007F:44B0 06 00000000:00000000 03:000009D0 00000000     0        0 0 3 0\n"
        "   5: 0200007F:D001 0100007F:44B0 08 00000000:00000000 00:00000000 00000000  1000        0 77 1 0\n"
        "garbage\n"
        "   6: 0100007F:D002 0100007F:44B0 01\n"
        "   7: 0100007G:D003 0100007F:44B0 01 00000000:00000000 00:00000000 00000000  1000        0 78 1 0\n"
        "   8: 0100007F:D003 0100007F:44B0 01 00000000:00000000 00:00000000 00000000  10x0        0 79 1 0\n";
    const Endpoint server = v4(127, 0, 0, 1, 0x44B0);
    const struct {
        const char* label;
        Endpoint peer;
        // The uid found, or -1 for none. Zero cannot mean "none", because it is root's uid and a
        // real answer.
        long long uid;
    } cases[] = {
        {"the peer's live row, its time-wait twin before it", v4(127, 0, 0, 1, 0xCB06), 65534},
        {"only a time-wait row", v4(127, 0, 0, 1, 0xD000), -1},
        {"another loopback address, close-wait", v4(127, 0, 0, 2, 0xD001), 1000},
        {"no row", v4(127, 0, 0, 1, 0xD005), -1},
        {"a broken row", v4(127, 0, 0, 1, 0xD002), -1},
        {"a row with a broken address", v4(127, 0, 0, 1, 0xD003), -1},
    };
    // The table in pieces of every size, as reads may cut it.
    for (std::size_t piece = 1; piece <= tcp.size(); piece += piece < 8 ? 1 : 37) {
        ProcTcpSearch search(false);
        std::vector<std::size_t> at;
        // want takes the ends as the row lists them, local first. The peer's row has the peer as
        // its local end, while the service's own row has them the other way round and belongs to
        // another uid, as the next line asks. The number returned is used later to fetch the uid.
        for (const auto& c : cases) at.push_back(search.want(c.peer, server));
        const std::size_t own = search.want(server, v4(127, 0, 0, 1, 0xCB06));  // the service's end: its own row
        bool all = false;
        for (std::size_t from = 0; from < tcp.size(); from += piece)
            all = search.feed(tcp.data() + from, std::min(piece, tcp.size() - from));
        search.finish();
        // feed returns true once everything asked for is found. Four of the cases have no usable
        // row, so it must stay false to the last piece.
        EXPECT_FALSE(all) << "some are never found";
        for (std::size_t i = 0; i < at.size(); ++i) EXPECT_EQ(search.uid(at[i]), cases[i].uid) << cases[i].label << ", pieces of " << piece;
        EXPECT_EQ(search.uid(own), 0);
    }
    // Once every socket looked for is found, the rest is not needed.
    ProcTcpSearch early(false);
    const std::size_t first = early.want(v4(127, 0, 0, 1, 0xCB06), server);
    // The position of the line break that ends row 2. Feeding exactly that many bytes gives the
    // whole row without its break, and the one byte after it completes the row.
    const std::size_t rowTwoEnd = tcp.find("   3:") - 1;
    // A row counts only when its line has ended: a read may stop in the middle of a number, and
    // "655" of 65534 would look like a good uid.
    EXPECT_FALSE(early.feed(tcp.data(), rowTwoEnd)) << "row 2 not yet ended";
    EXPECT_TRUE(early.feed(tcp.data() + rowTwoEnd, 1)) << "found at the end of row 2";
    EXPECT_EQ(early.uid(first), 65534);

    // An IPv6 address is printed as four such 32-bit words, each with its bytes turned round. ::1
    // therefore ends in 01000000, and the two FF bytes of an IPv4-mapped address show up as
    // FFFF0000.
    const std::string tcp6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:44B0 00000000000000000000000001000000:E001 01 00000000:00000000 00:00000000 00000000     0        0 5 1 0\n"
        "   1: 00000000000000000000000001000000:E001 00000000000000000000000001000000:44B0 01 00000000:00000000 00:00000000 00000000  1001        0 6 1 0\n"
        "   2: 0000000000000000FFFF00000100007F:E002 0000000000000000FFFF00000100007F:44B0 01 00000000:00000000 00:00000000 00000000  1002        0 7 1 0";
    Endpoint mapped;
    mapped.v6 = true;
    mapped.address[10] = mapped.address[11] = 0xFF;
    mapped.address[12] = 127;
    mapped.address[15] = 1;
    Endpoint mappedServer = mapped;
    mapped.port = 0xE002;
    mappedServer.port = 0x44B0;
    ProcTcpSearch v6(true);
    const std::size_t loopback = v6.want(v6Loopback(0xE001), v6Loopback(0x44B0));
    const std::size_t fromV4 = v6.want(mapped, mappedServer);
    v6.feed(tcp6.data(), tcp6.size());
    v6.finish();  // the last row has no line end
    EXPECT_EQ(v6.uid(loopback), 1001);
    EXPECT_EQ(v6.uid(fromV4), 1002);
    // The flag of the constructor says which table is read. Addresses of the other length must not
    // be half understood, so the result is "not found" even though the row is there.
    ProcTcpSearch wrongKind(false);
    const std::size_t none = wrongKind.want(v6Loopback(0xE001), v6Loopback(0x44B0));
    wrongKind.feed(tcp6.data(), tcp6.size());
    wrongKind.finish();
    EXPECT_EQ(wrongKind.uid(none), -1) << "an IPv6 table read as IPv4";
}

// The Uid line has four numbers: real, effective, saved and file-system. All four must be present
// and the fourth be a number, otherwise the answer is -1. The third row, where only the fourth
// differs, shows which one is taken, and it also has no line end.
TEST(ServeProcTables, TheServicesOwnUidFromItsStatus) {
    const struct {
        const char* text;
        long long uid;
    } cases[] = {
        {"Name:\tidcard.exe\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t1000\t1000\t1000\t1000\nGid:\t1000\t1000\t1000\t1000\n", 1000},
        {"Uid:\t0\t0\t0\t0\n", 0},
        {"Uid:\t1000\t1000\t1000\t1001", 1001},  // the file-system uid: sockets are made with it
        {"Name:\tx\nGid:\t5\t5\t5\t5\n", -1},
        {"Uid:\t1000\t1000\n", -1},
        {"Uid:\t1000\t1000\t1000\tx\n", -1},
        {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(statusUid(c.text), c.uid) << c.text;
}

// logSafe does three things to a value from a request: bytes that are not printable ASCII become
// \x escapes, long runs that could be a token become [hidden], and what is left is cut to the
// limit with the original length noted. A run of 16 digits is hidden and one of 15 is shown.
TEST(ServeLog, ValuesFromARequestAreShortPrintableAndNeverShowAToken) {
    const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    const struct {
        std::string text;
        // The most characters of the value that are shown before the cut. "z.z.z.z.z" and one
        // control byte are 10 bytes, but the escape takes four characters and would reach 13, so
        // the cut comes in front of it. The note about the length is added on top.
        std::size_t max;
        std::string shown;
    } cases[] = {
        {"http://localhost:8080", 48, "http://localhost:8080"},
        {"-", 48, "-"},
        {"", 48, ""},
        {token, 48, "[hidden]"},
        {"Bearer " + token, 48, "Bearer [hidden]"},
        {"BEARER ABCDEFABCDEFABCDEF", 48, "BEARER [hidden]"},  // hex letters only
        // A malformed Origin that took the next header line in.
        {"http://x\r\nAuthorization: Bearer " + token, 80, "http://x\\x0d\\x0aAuthorization: Bearer [hidden]"},
        {"http://x\\r\\nAuthorization", 80, "http://x\\x5cr\\x5cnAuthorization"},
        {"http://evil.example/" + token, 48, "http://evil.[hidden]"},
        {std::string("a\0b", 3) + "\x1b[31m\x7f", 48, "a\\x00b\\x1b[31m\\x7f"},
        {"\xe6\x9e\x97", 48, "\\xe6\\x9e\\x97"},
        {std::string(100, 'a'), 10, "[hidden]"},  // hex letters only
        {std::string(100, 'z'), 10, "zzzzzzzzzz...(100 bytes)"},
        {"z.z.z.z.z\x01", 10, "z.z.z.z.z...(10 bytes)"},  // never half an escape
        {"1234567890.12345", 48, "1234567890.12345"},
        {"1234567890123456", 48, "[hidden]"},
        {"123456789012345", 48, "123456789012345"},
        {"deadbeef", 48, "deadbeef"},
        {"https://frontdesk-reception-server.example", 48, "https://frontdesk-reception-server.example"},
        {"https://desk2024reception.example", 48, "https:[hidden].example"},  // "/" is a token's too
    };
    // A backslash is itself escaped as \x5c. Otherwise a caller could send the four characters of
    // an escape as text, and the log would not show the difference from a real control byte.
    for (const auto& c : cases) EXPECT_EQ(logSafe(c.text, c.max), c.shown) << c.text;
    // Wherever the token stands, no 16 of its digits in a row are shown.
    for (std::size_t cut = 0; cut < token.size(); ++cut) {
        const std::string shown = logSafe(std::string(cut, 'q') + "=" + token + "\n" + token.substr(cut), 200);
        for (std::size_t at = 0; at + 16 <= token.size(); ++at)
            EXPECT_EQ(shown.find(token.substr(at, 16)), std::string::npos) << shown;
    }
}

// A note for a refused request to /v1/status. An empty origin stands for a request without the
// header, which the log writes as "-".
RequestNote refusal(int status, const char* code, const std::string& origin = std::string()) {
    RequestNote note;
    note.method = "GET";
    note.target = "/v1/status";
    note.status = status;
    note.code = code;
    note.refused = true;
    note.hasOrigin = !origin.empty();
    note.origin = origin;
    return note;
}

// A note for a request that was answered. "refused" is left at its default, which is what puts it
// among the answers in the count lines, even with a status like 409.
RequestNote answered(const char* method, const char* target, int status) {
    RequestNote note;
    note.method = method;
    note.target = target;
    note.status = status;
    return note;
}

// Each row: the requests of one second (1 ms apart), then what the log holds
// once the second is over.
TEST(ServeLog, TheFirstOfEachKindIsWrittenAndTheRestCountedOnceASecond) {
    const RequestNote forbidden = refusal(403, "forbidden_origin", "http://evil.example");
    const RequestNote noToken = refusal(401, "token_required");
    // The query is there to be dropped: the log lines show the path alone.
    const RequestNote status = answered("GET", "/v1/status?x=1", 200);
    RequestNote forbiddenEvents = forbidden;
    forbiddenEvents.target = "/v1/events";
    RequestNote odd = noToken;  // a method and path of no endpoint: one kind however they vary
    // Changes the shared note and returns a copy, so the three calls in the table give three
    // different requests.
    const auto oddOne = [&](int i) {
        odd.method = "M" + std::to_string(i);
        odd.target = "/x" + std::to_string(i);
        return odd;
    };
    // At most five requests are written out in a second, and those that got no line are counted.
    // In the last row the first five kinds use up the lines, so the sixth is counted as 1 and both
    // requests to /v1/read as 2, the first of its kind included. In the flood one of 900 is
    // written and 899 are counted.
    const struct {
        const char* label;
        std::vector<std::pair<RequestNote, int>> requests;  // a request, how many times
        std::vector<std::string> lines;
    } cases[] = {
        {"one request", {{status, 1}}, {"serve: GET /v1/status 200 origin=- 0 ms\n"}},
        {"a flood of one kind",
         {{forbidden, 900}},
         {"serve: GET /v1/status 403 origin=http://evil.example 0 ms (forbidden_origin)\n",
          "serve: 899 more refused in 1 s (GET /v1/status 403 forbidden_origin 899)\n"}},
        {"kinds apart, refusals and answers counted apart",
         {{noToken, 3}, {forbidden, 2}, {forbiddenEvents, 2}, {status, 4}},
         {"serve: GET /v1/status 401 origin=- 0 ms (token_required)\n",
          "serve: GET /v1/status 403 origin=http://evil.example 0 ms (forbidden_origin)\n",
          "serve: GET /v1/events 403 origin=http://evil.example 0 ms (forbidden_origin)\n",
          "serve: GET /v1/status 200 origin=- 0 ms\n",
          "serve: 4 more refused in 1 s (GET /v1/status 401 token_required 2, GET /v1/events 403 forbidden_origin 1, "  // NOLINT(bugprone-suspicious-missing-comma): both count lines come in one write
          "GET /v1/status 403 forbidden_origin 1)\n"
          "serve: 3 more answered in 1 s (GET /v1/status 200 3)\n"}},
        {"methods and paths of no endpoint",
         {{oddOne(1), 1}, {oddOne(2), 1}, {oddOne(3), 1}},
         {"serve: M1 /x1 401 origin=- 0 ms (token_required)\n", "serve: 2 more refused in 1 s (- - 401 token_required 2)\n"}},
        {"five lines a second in all",
         {{refusal(400, "bad_request"), 1},
          {noToken, 1},
          {refusal(401, "bad_token"), 1},
          {forbidden, 1},
          {refusal(404, "not_found"), 1},
          {refusal(421, "wrong_host"), 1},
          {answered("POST", "/v1/read", 409), 2}},
         {"serve: GET /v1/status 400 origin=- 0 ms (bad_request)\n",
          "serve: GET /v1/status 401 origin=- 0 ms (token_required)\n",
          "serve: GET /v1/status 401 origin=- 0 ms (bad_token)\n",
          "serve: GET /v1/status 403 origin=http://evil.example 0 ms (forbidden_origin)\n",
          "serve: GET /v1/status 404 origin=- 0 ms (not_found)\n",
          "serve: 1 more refused in 1 s (GET /v1/status 421 wrong_host 1)\n"  // NOLINT(bugprone-suspicious-missing-comma): one write
          "serve: 2 more answered in 1 s (POST /v1/read 409 2)\n"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        // The log hands each write to this function, and one write may hold two lines: the counts
        // of refusals and of answers come together. That is why some expected strings have a line
        // break in the middle.
        RequestLog log([&](const std::string& line) { lines.push_back(line); });
        const RequestLog::Clock::time_point t0{};
        int ms = 0;
        // The time moves on by 1 ms per request across the kinds. The longest row has 900
        // requests, so they all fall within the second that starts at t0.
        for (const auto& request : c.requests)
            for (int i = 0; i < request.second; ++i) log.note(request.first, t0 + std::chrono::milliseconds(ms++));
        log.flush(t0 + std::chrono::milliseconds(999));  // not over yet
        log.flush(t0 + std::chrono::milliseconds(1000));
        EXPECT_EQ(lines, c.lines) << c.label;
        // The next second starts afresh.
        lines.clear();
        // The kind was possibly written in the second before; it must be written again and at
        // once, which shows that both the kinds seen and the five lines were reset.
        log.note(forbidden, t0 + std::chrono::milliseconds(1500));
        EXPECT_EQ(lines.size(), 1u) << c.label;
    }
    // Past eight kinds a count line names the commonest and sums the others.
    std::vector<std::string> lines;
    RequestLog log([&](const std::string& line) { lines.push_back(line); });
    const RequestLog::Clock::time_point t0{};
    int ms = 0;
    // Twelve kinds come 2 to 13 times, 90 requests in all. Five are written, one for each of the
    // first five kinds, which leaves 85. Status 404 came 6 times and has 5 left, while 405 was
    // never written and keeps its 7. Past the eight named, 400 to 403 have 1, 2, 3 and 4 left: the
    // "4 other kinds 10".
    for (int kind = 0; kind < 12; ++kind)
        for (int i = 0; i < 2 + kind; ++i) {
            RequestNote note = refusal(400 + kind, "c");
            log.note(note, t0 + std::chrono::milliseconds(ms++));
        }
    log.flush(t0 + std::chrono::milliseconds(2000));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "serve: 85 more refused in 1 s (GET /v1/status 411 c 13, GET /v1/status 410 c 12, GET /v1/status 409 c 11, "
              "GET /v1/status 408 c 10, GET /v1/status 407 c 9, GET /v1/status 406 c 8, GET /v1/status 405 c 7, "
              "GET /v1/status 404 c 5, 4 other kinds 10)\n");
}

// A minute of every kind a caller can make, as fast as it likes, with
// values as long as a request may hold: the log stays small.
TEST(ServeLog, AFloodOfEveryKindWritesUnder100KBAMinute) {
    // The size and the text are both kept: the first for the bound, the second to search the whole
    // minute for the token.
    std::size_t bytes = 0;
    std::string all;
    RequestLog log([&](const std::string& line) {
        bytes += line.size();
        all += line;
    });
    const std::string token(64, 'c');
    std::vector<RequestNote> kinds;
    // 13 codes, 4 methods and 5 paths make 260 kinds of refusal, and the 4 targets with 7 statuses
    // below add 28 answers, 288 in all.
    for (const char* code : {"bad_request", "token_required", "bad_token", "forbidden_origin", "other_user",
                             "not_found", "method_not_allowed", "too_large", "headers_too_large", "wrong_host",
                             "upgrade_required", "too_many_connections", "too_many_subscribers"})
        for (const char* method : {"GET", "POST", "OPTIONS", "PUT"})
            for (const char* path : {"/v1/status", "/v1/read", "/v1/events", "/v1/stop", "/"}) {
                RequestNote note = refusal(400, code, "http://" + std::string(7900, 'o') + token);
                // The conversion to std::string makes this a comparison of the text; two char
                // pointers would be compared by address. The made-up method of 100 letters tests
                // that long methods are cut as well.
                note.method = method == std::string("PUT") ? std::string(100, 'M') : method;
                // The token is put both in the path and in the query, and the origin ends with it
                // too, each behind thousands of other letters, so cutting and hiding are tried
                // together.
                note.target = path;
                note.target.append(7000, 'p');
                note.target += "/";
                note.target += token;
                note.target += "?token=";
                note.target += token;
                kinds.push_back(note);
            }
    for (const char* target : {"/v1/status", "/v1/read", "/v1/events", "/v1/stop"})
        for (int status : {101, 200, 204, 404, 409, 500, 503}) kinds.push_back(answered("POST", target, status));
    const RequestLog::Clock::time_point t0{};
    for (int ms = 0; ms < 60 * 1000; ++ms) {
        const auto now = t0 + std::chrono::milliseconds(ms);
        // One note per millisecond, going round the 288 kinds, so that each comes about 208 times
        // and a single second already holds every one of them.
        log.note(kinds[static_cast<std::size_t>(ms) % kinds.size()], now);
        if (ms % 1000 == 0) log.flush(now);
    }
    // 100 KB over 60 seconds allows about 1,700 bytes a second for the five lines and the counts,
    // although a single note here holds more than 15,000 bytes.
    EXPECT_LT(bytes, 100u * 1024u);
    EXPECT_EQ(all.find(token.substr(0, 16)), std::string::npos);
    std::printf("%u kinds, 1,000 requests a second for a minute: %u bytes of log\n", static_cast<unsigned>(kinds.size()),
                static_cast<unsigned>(bytes));
}

}  // namespace
}  // namespace serve
}  // namespace idcard
