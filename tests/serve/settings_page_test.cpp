// settings_page_test.cpp - the status and settings page's rules on a fake
// backend: one-time keys and sessions with their lifetimes, every way a
// request can lack the key, the session, the page's origin or JSON (and
// that none of them changes anything), and what each change saves.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "serve/settings_access.h"
#include "serve/settings_page.h"

namespace idcard {
namespace serve {
namespace {

using Clock = SettingsAccess::Clock;
// As long as the wrong tokens and sessions the tests build from other letters, so those are
// refused for their content and not for their length.
const std::string kToken(64, 'a');

// settings.ini as ServeSettings, refusing what saveSettings refuses.
struct FakeBackend : SettingsBackend {
    // The page works on this very object, so tests read the result of a change directly from here.
    ServeSettings settings;
    bool logon = false;
    // Goes up for saved settings and for log-on changes alike, but not for a refused save, so zero
    // means that neither kind of change took place.
    int saves = 0;
    std::string log;

    ServeSettings loadSettings(std::vector<std::string>*) override { return settings; }
    bool saveSettings(const ServeSettings& next, std::string* error) override {
        *error = settingsProblem(next);
        // A refused change returns before the assignment and the count, with the reason left in
        // *error. The caller must pass a valid pointer, as it is written on success too.
        if (!error->empty()) return false;
        settings = next;
        ++saves;
        return true;
    }
    bool logonStart() override { return logon; }
    bool setLogonStart(bool on, std::string*) override {
        logon = on;
        ++saves;
        return true;
    }
    std::string logEnd() override { return log; }
    std::string statusJson() override { return R"({"reader":{"found":true,"present":true}})"; }
};

// Counts up so that each key and session differs.
std::function<std::string()> counter() {
    // Held by shared pointer because a std::function may be copied: all copies go on with one
    // count, where a plain int would start each copy at the same value again.
    auto n = std::make_shared<int>(0);
    // Sixty-three letters and one digit make 64 characters. The digit is the count modulo 10, so
    // the values run 1 to 9, then 0, and the eleventh equals the first.
    return [n] { return std::string(63, 'k') + std::to_string(++*n % 10); };
}

// The order of the members matters: access and backend are built before page, which is given both,
// and are destroyed after it. The time is taken once, so lifetimes pass only when a test adds to
// it.
struct Fixture {
    FakeBackend backend;
    SettingsAccess access{counter()};
    SettingsPage page{access, backend, kToken, {"https://fixed.example"}, true, 17600};
    Clock::time_point now = Clock::now();

    // Builds a request that is right in everything but the session, so a test can spoil a single
    // field and know what caused the refusal.
    SettingsRequest pageCall(const std::string& api, const std::string& body = "{}") {
        SettingsRequest r;
        r.method = "POST";
        r.target = "/settings/api/" + api;
        r.host = "127.0.0.1:17600";
        r.hasOrigin = true;
        r.origin = "http://127.0.0.1:17600";
        r.fetchSite = "same-origin";
        r.contentType = "application/json";
        r.body = body;
        return r;
    }
    // Asks as a local program does, with the token and without an Origin header. Every call issues
    // a fresh key, cut out of the returned address as whatever follows "key=".
    std::string key() {
        SettingsRequest r;
        r.method = "POST";
        r.target = "/v1/settings/key";
        r.host = "127.0.0.1:17600";
        r.authorization = "Bearer " + kToken;
        const SettingsAnswer a = page.answer(r, now);
        const std::string url = nlohmann::json::parse(a.body)["url"];
        EXPECT_EQ(url.rfind("http://127.0.0.1:17600/settings?key=", 0), 0u) << url;
        return url.substr(url.find("key=") + 4);
    }
    // Spends a new key on each call, since a key is good for one session.
    std::string session() {
        SettingsRequest r = pageCall("session");
        r.key = key();
        const SettingsAnswer a = page.answer(r, now);
        EXPECT_EQ(a.status, 200) << a.body;
        return nlohmann::json::parse(a.body)["session"];
    }
};

TEST(SettingsAccess, AKeyOpensOneSessionWithinAMinute) {
    // Times are passed in as arguments, so the test moves through minutes and hours without
    // waiting.
    const Clock::time_point t0 = Clock::now();
    SettingsAccess access(counter());
    const std::string key = access.issueKey(t0);
    EXPECT_EQ(access.openSession("", t0), "");
    // A wrong guess must not use up the real key, which still opens a session in the next step.
    EXPECT_EQ(access.openSession(key + "0", t0), "");
    const std::string secret = access.openSession(key, t0 + std::chrono::seconds(59));
    EXPECT_FALSE(secret.empty());
    // Tried at the same 59 seconds that worked just before, so age cannot be the reason for this
    // refusal.
    EXPECT_EQ(access.openSession(key, t0 + std::chrono::seconds(59)), "") << "a key opens one session";
    EXPECT_FALSE(access.useSession(key, t0)) << "a key is no session";

    const std::string late = access.issueKey(t0);
    EXPECT_EQ(access.openSession(late, t0 + std::chrono::seconds(61)), "") << "stale";

    // A session lives while it is used, and ends 30 idle minutes after.
    EXPECT_TRUE(access.useSession(secret, t0 + std::chrono::minutes(29)));
    EXPECT_TRUE(access.useSession(secret, t0 + std::chrono::minutes(58)));
    // Each use starts the 30 minutes again. At 58 minutes the last use was 29 minutes ago, so the
    // session lives; at 89 it was 31 minutes ago, so it has ended.
    EXPECT_FALSE(access.useSession(secret, t0 + std::chrono::minutes(89)));
    EXPECT_FALSE(access.useSession("", t0));
}

TEST(SettingsAccess, OnlyTheNewestKeysAndSessionsAreKept) {
    const Clock::time_point t0 = Clock::now();
    SettingsAccess access(counter());
    std::vector<std::string> keys;
    // Issues one key more than are kept, so exactly the first must have been dropped.
    for (std::size_t i = 0; i < SettingsAccess::kMaxKeys + 1; ++i) keys.push_back(access.issueKey(t0));
    EXPECT_EQ(access.openSession(keys.front(), t0), "") << "the oldest key went";
    std::vector<std::string> sessions;
    // Starts at 1 because keys[0] is already gone. The highest index is kMaxSessions + 1, so
    // kMaxKeys must be at least that large for the vector to hold it.
    for (std::size_t i = 1; i <= SettingsAccess::kMaxSessions + 1; ++i) sessions.push_back(access.openSession(keys[i], t0));
    EXPECT_FALSE(access.useSession(sessions.front(), t0)) << "the oldest session went";
    EXPECT_TRUE(access.useSession(sessions.back(), t0));
}

TEST(SettingsPage, RefusedRequestsChangeNothing) {
    Fixture f;
    const std::string secret = f.session();
    // Counting starts after the session is set up, so the zero checked at the end covers the
    // refused requests alone.
    f.backend.saves = 0;
    const std::string add = R"({"origin":"https://his.example.org"})";
    struct Case {
        const char* what;
        // Receives a request without a session. Rows about other faults put the good session in
        // first, so that the one spoiled field is what gets refused. The last row fetches a valid,
        // unused key and is still told session_required: a key does not stand in for a session.
        std::function<void(SettingsRequest&)> spoil;
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"no session", [](SettingsRequest&) {}, 401, "session_required"},
        {"a wrong session", [](SettingsRequest& r) { r.session = std::string(64, 'f'); }, 401, "bad_session"},
        {"the token for a session", [](SettingsRequest& r) { r.session = kToken; }, 401, "bad_session"},
        {"another origin", [&](SettingsRequest& r) { r.session = secret; r.origin = "https://evil.example"; }, 403, "forbidden_origin"},
        {"another port of 127.0.0.1", [&](SettingsRequest& r) { r.session = secret; r.origin = "http://127.0.0.1:8080"; }, 403, "forbidden_origin"},
        {"https on this port", [&](SettingsRequest& r) { r.session = secret; r.origin = "https://127.0.0.1:17600"; }, 403, "forbidden_origin"},
        {"null", [&](SettingsRequest& r) { r.session = secret; r.origin = "null"; }, 403, "forbidden_origin"},
        {"no Origin", [&](SettingsRequest& r) { r.session = secret; r.hasOrigin = false; r.origin.clear(); }, 403, "forbidden_origin"},
        {"a cross-site fetch", [&](SettingsRequest& r) { r.session = secret; r.fetchSite = "cross-site"; }, 403, "cross_site"},
        {"a same-site fetch", [&](SettingsRequest& r) { r.session = secret; r.fetchSite = "same-site"; }, 403, "cross_site"},
        {"a form post", [&](SettingsRequest& r) { r.session = secret; r.contentType = "application/x-www-form-urlencoded"; }, 415, "json_required"},
        {"a text/plain post", [&](SettingsRequest& r) { r.session = secret; r.contentType = "text/plain"; }, 415, "json_required"},
        {"GET", [&](SettingsRequest& r) { r.session = secret; r.method = "GET"; }, 405, "method_not_allowed"},
        {"the key for a session", [&](SettingsRequest& r) { r.key = f.key(); }, 401, "session_required"},
    };
    for (const Case& c : cases) {
        SettingsRequest r = f.pageCall("origins/add", add);
        c.spoil(r);
        const SettingsAnswer a = f.page.answer(r, f.now);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        EXPECT_EQ(nlohmann::json::parse(a.body)["error"]["code"], c.code) << c.what;
        // Without this header a browser does not let a page from another origin read the answer,
        // so even a refusal must not carry it.
        for (const auto& header : a.headers) EXPECT_NE(header.first, "Access-Control-Allow-Origin") << c.what;
    }
    EXPECT_EQ(f.backend.saves, 0);
    EXPECT_TRUE(f.backend.settings.allowOrigins.empty());
}

TEST(SettingsPage, KeysComeOnlyWithTheTokenAndOpenOnlyOnce) {
    Fixture f;
    SettingsRequest r;
    r.method = "POST";
    r.target = "/v1/settings/key";
    r.host = "127.0.0.1:17600";
    const struct {
        const char* what;
        std::string authorization;
        bool origin;
        const char* method;
        int status;
    } cases[] = {
        {"no token", "", false, "POST", 401},
        {"a wrong token", "Bearer " + std::string(64, 'b'), false, "POST", 401},
        {"from a page, even with the token", "Bearer " + kToken, true, "POST", 403},
        {"GET", "Bearer " + kToken, false, "GET", 405},
    };
    for (const auto& c : cases) {
        // The request is shared by all rows, so every field that varies is set again each time and
        // nothing carries over.
        r.authorization = c.authorization;
        r.hasOrigin = c.origin;
        r.origin = c.origin ? "https://fixed.example" : "";
        r.method = c.method;
        EXPECT_EQ(f.page.answer(r, f.now).status, c.status) << c.what;
    }
    SettingsRequest session = f.pageCall("session");
    session.key = f.key();
    EXPECT_EQ(f.page.answer(session, f.now).status, 200);
    // The very same request a second time: the first one used up its key, so the code is now
    // bad_key.
    const SettingsAnswer again = f.page.answer(session, f.now);
    EXPECT_EQ(again.status, 401) << "a used key";
    EXPECT_EQ(nlohmann::json::parse(again.body)["error"]["code"], "bad_key");
    session.key = f.key();
    // The key was issued at f.now, so it is 61 seconds old here and past its minute.
    EXPECT_EQ(f.page.answer(session, f.now + std::chrono::seconds(61)).status, 401) << "a stale key";
    session.key = "";
    EXPECT_EQ(f.page.answer(session, f.now).status, 401) << "no key";
}

TEST(SettingsPage, ChangesAreSavedInTheSettings) {
    Fixture f;
    SettingsRequest r = f.pageCall("origins/add", R"({"origin":"HTTPS://His.Example.org:443"})");
    r.session = f.session();
    SettingsAnswer a = f.page.answer(r, f.now);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(f.backend.settings.allowOrigins, (std::vector<std::string>{"https://his.example.org"}));

    const struct {
        const char* origin;
        int status;
        bool warned;
    } adds[] = {
        {"*", 400, false},
        {"https://*.example.org", 400, false},
        {"https://his.example.org/path", 400, false},
        {"null", 200, true},
        {"app://desk", 200, true},
        {"http://10.1.2.3:8080", 200, false},
        {"https://his.example.org", 200, false},  // there already: once
    };
    for (const auto& c : adds) {
        r.target = "/settings/api/origins/add";
        r.body = nlohmann::json({{"origin", c.origin}}).dump();
        a = f.page.answer(r, f.now);
        EXPECT_EQ(a.status, c.status) << c.origin << " " << a.body;
        // "*" is told apart from a mistyped origin: it is never to be had.
        if (std::string(c.origin) == "*") {
            EXPECT_NE(a.body.find("refused"), std::string::npos) << a.body;
        }
        // A refusal has no list of origins to look through.
        if (a.status != 200) continue;
        // Stays false too when the origin is missing from the answer; the comparison of the whole
        // saved list after the loop catches that case.
        bool warned = false;
        const nlohmann::json state = nlohmann::json::parse(a.body);
        for (const auto& entry : state["origins"])
            if (entry["origin"] == c.origin) warned = !entry["warning"].get<std::string>().empty();
        EXPECT_EQ(warned, c.warned) << c.origin;
    }
    EXPECT_EQ(f.backend.settings.allowOrigins,
              (std::vector<std::string>{"https://his.example.org", "null", "app://desk", "http://10.1.2.3:8080"}));

    // The origin to remove is brought to normal form as well, so the different capitals still
    // match the saved entry.
    r.target = "/settings/api/origins/remove";
    r.body = R"({"origin":"https://HIS.example.org"})";
    EXPECT_EQ(f.page.answer(r, f.now).status, 200);
    EXPECT_EQ(f.backend.settings.allowOrigins, (std::vector<std::string>{"null", "app://desk", "http://10.1.2.3:8080"}));
    r.body = R"({"origin":"https://his.example.org"})";
    EXPECT_EQ(f.page.answer(r, f.now).status, 404) << "not there any more";
    r.body = R"({"origin":"https://fixed.example"})";
    EXPECT_EQ(f.page.answer(r, f.now).status, 404) << "the command line's origins are not the page's to remove";

    r.target = "/settings/api/port";
    // Covers both ends of the range, a number given as text, a fraction, and a body that is not an
    // object. The comma expression below sets the body first and then yields the status.
    for (const char* bad : {R"({"port":0})", R"({"port":65536})", R"({"port":"17601"})", R"({"port":17601.5})", "[]"})
        EXPECT_EQ((r.body = bad, f.page.answer(r, f.now).status), 400) << bad;
    EXPECT_EQ(f.backend.settings.port, kDefaultPort);
    r.body = R"({"port":17605})";
    EXPECT_EQ(f.page.answer(r, f.now).status, 200);
    EXPECT_EQ(f.backend.settings.port, 17605u);

    r.target = "/settings/api/logon";
    r.body = R"({"on":false})";
    a = f.page.answer(r, f.now);
    // A log-on change has to reach both places, the system's start entry and the saved setting.
    // The fake's entry is false from the start, so it is the later switch to on that proves it is
    // really set.
    EXPECT_FALSE(f.backend.logon);
    EXPECT_FALSE(f.backend.settings.logonStart);
    r.body = R"({"on":true})";
    a = f.page.answer(r, f.now);
    EXPECT_TRUE(f.backend.logon);
    EXPECT_TRUE(f.backend.settings.logonStart);
    EXPECT_TRUE(nlohmann::json::parse(a.body)["logon_start"]["on"].get<bool>());
}

TEST(SettingsPage, TheLogIsShownWithoutTokensOrNumbers) {
    const std::string token(64, 'c');
    const std::string text = "half a line\n"
                             "serve: GET /v1/status 200 origin=- 0 ms\r\n"
                             "token " + token + " x\n"
                             "id 11010119900307123X and 110101199003071234\n"
                             "short 12345 and 2026-12-31 19:00:00 stay\n";
    // The last argument says that the text may begin in the middle of a line, so the first of the
    // five lines is dropped and four remain. With false, as below, it is kept.
    const std::vector<std::string> lines = logLinesForPage(text, 60, true);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "serve: GET /v1/status 200 origin=- 0 ms");
    EXPECT_EQ(lines[1], "token [token] x");
    // Both a run of 18 digits and one of 17 digits ending in X are hidden, while short runs such
    // as 12345 or the parts of a date stay readable.
    EXPECT_EQ(lines[2], "id [number] and [number]");
    EXPECT_EQ(lines[3], "short 12345 and 2026-12-31 19:00:00 stay");
    EXPECT_EQ(logLinesForPage(text, 2, false).size(), 2u);
    EXPECT_EQ(logLinesForPage(text, 60, false).front(), "half a line");
}

TEST(SettingsPage, ThePageItselfHoldsNoData) {
    Fixture f;
    // These are fetched with no token, key or session, so they must give nothing away. The query
    // is not judged here: any key gets the same page, and it counts only when a session is opened.
    for (const char* path : {"/settings", "/settings/page.js", "/settings/page.css", "/settings?key=whatever"}) {
        SettingsRequest r;
        r.method = "GET";
        r.target = path;
        r.host = "127.0.0.1:17600";
        const SettingsAnswer a = f.page.answer(r, f.now);
        EXPECT_EQ(a.status, 200) << path;
        // The fixture's own origin serves as a marker: it would appear if the page were filled
        // with settings before being sent.
        EXPECT_EQ(a.body.find("fixed.example"), std::string::npos) << path;
        // Starts as true and is cleared only by the exact header, so a missing or different one
        // fails. DENY keeps other sites from showing the page in a frame.
        bool framed = true;
        for (const auto& header : a.headers)
            if (header.first == "X-Frame-Options" && header.second == "DENY") framed = false;
        EXPECT_FALSE(framed) << path;
    }
}

}  // namespace
}  // namespace serve
}  // namespace idcard
