// fuzz_request_policy.cpp - the service's judgement of any request: method,
// target, Host, Origin, Idcard-Opener and Authorization as a client may send
// them (one a line). Whatever they hold, a request reaches the card (status,
// read, events) only with the token, from an allowed origin, or from the
// bridge for an allowed origin; it stops the service only with the token;
// and no refusal repeats the token.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "serve/request_policy.h"
#include "serve/security.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

const std::string kToken(64, 'c');

bool listed(const std::string& origin, const std::vector<std::string>& allowlist) {
    for (const std::string& allowed : allowlist)
        if (origin == allowed) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace idcard::serve;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (lines.size() < 7) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    lines.resize(7);
    const unsigned flags = lines[6].empty() ? 0u : static_cast<unsigned char>(lines[6][0]);

    Policy policy;
    policy.port = 17600;
    policy.allowedOrigins = {"http://desk.example", "https://a.b:8443", "null"};
    policy.token = kToken;

    RequestFacts facts;
    facts.method = lines[0];
    facts.target = lines[1];
    facts.host = lines[2];
    facts.hasOrigin = (flags & 1u) != 0;
    facts.origin = lines[3];
    facts.originCount = facts.hasOrigin ? 1 : 0;
    facts.opener = lines[4];
    facts.openerCount = facts.opener.empty() ? 0 : 1;
    facts.authorization = (flags & 2u) ? "Bearer " + kToken : lines[5];
    facts.authorizationCount = facts.authorization.empty() ? 0 : 1;
    facts.websocketUpgrade = (flags & 4u) != 0;

    const Verdict verdict = judgeRequest(facts, policy);
    check(verdict.message.find(kToken) == std::string::npos);
    check(verdict.status == 0 || (verdict.status >= 400 && verdict.status < 600));
    if (verdict.status != 0) return 0;
    const bool token = tokensEqual(bearerToken(facts.authorization), kToken);
    if (verdict.route == Route::Stop) check(token);
    if (verdict.route == Route::Status || verdict.route == Route::Read || verdict.route == Route::Events) {
        const bool byOrigin = verdict.cors && listed(verdict.corsOrigin, policy.allowedOrigins);
        const bool byBridge = !verdict.bridgeFor.empty() && listed(verdict.bridgeFor, policy.allowedOrigins);
        check(token || byOrigin || byBridge);
    }
    // The bridge serves an allowed origin only, and answers it without CORS.
    if (!verdict.bridgeFor.empty()) check(listed(verdict.bridgeFor, policy.allowedOrigins) && !verdict.cors);
    return 0;
}
