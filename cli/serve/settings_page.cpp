// settings_page.cpp - the page's routes, checks and changes.
#include "settings_page.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "security.h"
#include "settings_page_assets.h"

namespace idcard {
namespace serve {
namespace {

using Json = nlohmann::ordered_json;

// state() sends at most this many lines, counted after empty ones are dropped.
const std::size_t kLogLines = 60;

// The cast matters: tolower() on a negative char is undefined, and bytes above 127 are negative
// where char is signed.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Without "?" or "#" the search gives npos, and substr() then keeps the whole target;
// "/settings?key=ab" gives "/settings".
std::string pathOf(const std::string& target) { return target.substr(0, target.find_first_of("?#")); }

// json(), error() and asset() all end here, so refusals carry these headers too. The policy allows
// script and style from the page's own origin only, so inline script or style in the HTML would
// not run; that is why they have routes of their own.
void addPageHeaders(SettingsAnswer* answer) {
    answer->headers.push_back({"Cache-Control", "no-store"});
    answer->headers.push_back({"X-Content-Type-Options", "nosniff"});
    answer->headers.push_back({"X-Frame-Options", "DENY"});
    answer->headers.push_back({"Referrer-Policy", "no-referrer"});
    answer->headers.push_back({"Content-Security-Policy",
                               "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                               "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"});
}

SettingsAnswer json(int status, const Json& body) {
    SettingsAnswer answer;
    answer.status = status;
    answer.contentType = "application/json; charset=utf-8";
    // With the replace handler, bytes that are not valid UTF-8 (from a log line, say) become
    // U+FFFD; the default handler would throw.
    answer.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    addPageHeaders(&answer);
    return answer;
}

SettingsAnswer error(int status, const char* code, const std::string& message) {
    Json body = Json::object();
    body["error"] = {{"code", code}, {"message", message}};
    return json(status, body);
}

SettingsAnswer asset(const char* contentType, const char* text) {
    SettingsAnswer answer;
    answer.contentType = contentType;
    answer.body = text;
    addPageHeaders(&answer);
    return answer;
}

// Parameters are cut off first, so "application/json; charset=utf-8" passes.
bool jsonType(const std::string& contentType) {
    const std::string type = lower(contentType.substr(0, contentType.find(';')));
    return type == "application/json";
}

// The false turns exceptions off: malformed text gives a discarded value, whose is_object() is
// false, so the callers' shape checks answer it with 400.
Json parseBody(const std::string& body) { return Json::parse(body, nullptr, false); }

// Measures the whole run of hex digits at `at`, so a run longer than 64 is replaced entirely.
// `length` is set even when the answer is false.
bool tokenShaped(const std::string& line, std::size_t at, std::size_t* length) {
    std::size_t n = 0;
    while (at + n < line.size() && std::isxdigit(static_cast<unsigned char>(line[at + n]))) ++n;
    *length = n;
    return n >= 64;
}

bool numberShaped(const std::string& line, std::size_t at, std::size_t* length) {
    std::size_t n = 0;
    while (at + n < line.size() && std::isdigit(static_cast<unsigned char>(line[at + n]))) ++n;
    // An X counts only after 14 digits or more: 14 digits and an X make 15 and match, 14 digits
    // alone do not, and 17 digits and an X are taken as one run of 18.
    if (n >= 14 && at + n < line.size() && (line[at + n] == 'X' || line[at + n] == 'x')) ++n;
    *length = n;
    return n >= 15;
}

// Copies the line, putting a placeholder for each long run that starts at a boundary, that is, not
// right after a letter or digit: "id=" and 18 digits become "id=[number]". The token test comes
// first because 64 decimal digits would satisfy both tests.
std::string blotted(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t length = 0;
        const bool boundary = i == 0 || !std::isalnum(static_cast<unsigned char>(line[i - 1]));
        if (boundary && tokenShaped(line, i, &length)) {
            out += "[token]";
        } else if (boundary && numberShaped(line, i, &length)) {
            out += "[number]";
        } else {
            out += line[i];
            // The shape tests may have left the length of a run that was too short, or 0 when
            // neither ran; exactly one character was copied, so the step must be 1.
            length = 1;
        }
        i += length;
    }
    return out;
}

}  // namespace

std::vector<std::string> logLinesForPage(const std::string& text, std::size_t count, bool cutAtStart) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    // The first line may be only the tail of a line, where a token cut short could fall below the
    // length blotted() looks for, so it is dropped. With no line end at all, nothing is left.
    if (cutAtStart) {
        const std::size_t end = text.find('\n');
        from = end == std::string::npos ? text.size() : end + 1;
    }
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        // A last line without a line end still counts; `from` then passes the end of the text and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(blotted(line));
        from = end + 1;
    }
    // Trimmed from the front, so the newest lines stay. The size test keeps the iterator from
    // going before begin().
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

SettingsPage::SettingsPage(SettingsAccess& access, SettingsBackend& backend, std::string token,
                           std::vector<std::string> fixedOrigins, bool settingsUsed, unsigned port)
    : access_(access),
      backend_(backend),
      token_(std::move(token)),
      fixedOrigins_(std::move(fixedOrigins)),
      settingsUsed_(settingsUsed),
      port_(port) {}

// `path` must come without its query: "/settings?key=ab" matches none of these. The prefix
// includes the slash, so "/settingsx" is not taken.
bool SettingsPage::handles(const std::string& path) {
    return path == "/v1/settings/key" || path == "/settings" || path.compare(0, 10, "/settings/") == 0;
}

// Access goes in steps: the desk program trades the service's token for a link with a key, the
// page trades that key for a session secret, and every later call must bring the secret. `now` is
// handed in, so one request is judged at one moment.
SettingsAnswer SettingsPage::answer(const SettingsRequest& request, SettingsAccess::Clock::time_point now) {
    const std::string path = pathOf(request.target);
    if (path == "/v1/settings/key") {
        // For the desk program: the user's token, and no page behind it.
        if (request.method != "POST") return error(405, "method_not_allowed", "use POST for /v1/settings/key");
        // Browsers put an Origin header on POST requests, so a call from a web page is turned away
        // before its token is looked at.
        if (request.hasOrigin) return error(403, "forbidden_origin", "the settings key is for the desk program, not for pages");
        const std::string presented = bearerToken(request.authorization);
        if (presented.empty()) return error(401, "token_required", "send the service's token as 'Authorization: Bearer <token>'");
        if (!tokensEqual(presented, token_)) return error(401, "bad_token", "the token does not match");
        Json body = Json::object();
        // The link repeats the host the caller used, so that the page's Origin later matches the
        // Host its calls are sent to.
        body["url"] = "http://" + lower(request.host) + "/settings?key=" + access_.issueKey(now);
        body["expires_in"] = std::chrono::seconds(SettingsAccess::kKeyLife).count();
        return json(200, body);
    }
    // These texts are the same for every caller and need no key or session; the settings
    // themselves come only through the /settings/api/ calls below.
    if (path == "/settings" || path == "/settings/page.js" || path == "/settings/page.css") {
        if (request.method != "GET") return error(405, "method_not_allowed", "use GET for the page");
        if (path == "/settings") return asset("text/html; charset=utf-8", kSettingsPageHtml);
        if (path == "/settings/page.js") return asset("text/javascript; charset=utf-8", kSettingsPageScript);
        return asset("text/css; charset=utf-8", kSettingsPageStyle);
    }
    if (path.compare(0, 14, "/settings/api/") != 0) return error(404, "not_found", "no such page");

    // The page's own calls only: from its origin, not from another site.
    if (request.method != "POST") return error(405, "method_not_allowed", "the page's calls are POST");
    if (!request.hasOrigin || lower(request.origin) != "http://" + lower(request.host))
        return error(403, "forbidden_origin", "only the settings page itself may call this");
    // Empty is let through because not every browser sends this value; the origin check above has
    // been passed by then.
    if (!request.fetchSite.empty() && request.fetchSite != "same-origin")
        return error(403, "cross_site", "only the settings page itself may call this");
    // An HTML form cannot send this type, and a script on another origin needs a preflight before
    // it may.
    if (!jsonType(request.contentType)) return error(415, "json_required", "the page's calls send JSON");

    // Must stay ahead of the session checks: the page has no session until this call gives it one.
    if (path == "/settings/api/session") {
        const std::string secret = access_.openSession(request.key, now);
        if (secret.empty())
            return error(401, "bad_key", "this link has been used or is too old: open the page again from the tray icon");
        Json body = Json::object();
        body["session"] = secret;
        return json(200, body);
    }
    if (request.session.empty()) return error(401, "session_required", "open the page from the tray icon");
    if (!access_.useSession(request.session, now))
        return error(401, "bad_session", "this page's session has ended: open the page again from the tray icon");
    return api(path, request);
}

// Makes no access checks of its own; answer() must have accepted the session first.
SettingsAnswer SettingsPage::api(const std::string& path, const SettingsRequest& request) {
    if (path == "/settings/api/state") return state();
    if (path == "/settings/api/origins/add") return changeOrigins(request.body, true);
    if (path == "/settings/api/origins/remove") return changeOrigins(request.body, false);
    if (path == "/settings/api/port") return changePort(request.body);
    if (path == "/settings/api/logon") return changeLogon(request.body);
    return error(404, "not_found", "no such call");
}

// Loads the settings anew on each call, so changes made by other programs show up, along with the
// problems found in the file.
SettingsAnswer SettingsPage::state() {
    std::vector<std::string> problems;
    const ServeSettings settings = backend_.loadSettings(&problems);
    Json body = Json::object();
    // Parsed so that the status nests as JSON instead of being sent as a quoted string.
    body["status"] = Json::parse(backend_.statusJson(), nullptr, false);
    Json origins = Json::array();
    for (const std::string& origin : settings.allowOrigins) {
        Json item = Json::object();
        item["origin"] = origin;
        item["warning"] = originWarning(origin);
        origins.push_back(item);
    }
    body["origins"] = origins;
    body["origins_used"] = settingsUsed_;
    body["fixed_origins"] = fixedOrigins_;
    // The two can differ: changePort() changes only the saved value, not the port being listened
    // on.
    body["port"] = {{"listening", port_}, {"setting", settings.port}};
    body["logon_start"] = {{"on", backend_.logonStart()}, {"setting", settings.logonStart}};
    const std::string end = backend_.logEnd();
    // A text that fills the size limit is taken to begin in the middle of a line.
    body["log"] = logLinesForPage(end, kLogLines, end.size() >= kSettingsLogBytes);
    body["problems"] = problems;
    return json(200, body);
}

// A successful change answers with the full state, read back after saving, so the page needs no
// second call.
SettingsAnswer SettingsPage::save(const ServeSettings& settings) {
    std::string why;
    if (!backend_.saveSettings(settings, &why)) return error(500, "not_saved", why);
    return state();
}

SettingsAnswer SettingsPage::changeOrigins(const std::string& bodyText, bool add) {
    const Json body = parseBody(bodyText);
    // The order counts: contains() must hold before the const body["origin"] is used, and get()
    // would throw on a value that is not a string.
    if (!body.is_object() || !body.contains("origin") || !body["origin"].is_string())
        return error(400, "bad_request", "send {\"origin\": \"https://...\"}");
    const std::string given = body["origin"].get<std::string>();
    std::vector<std::string> problems;
    ServeSettings settings = backend_.loadSettings(&problems);
    std::vector<std::string>& origins = settings.allowOrigins;
    const std::string normal = normalOrigin(given);
    if (add) {
        // Tested on the text as given and ahead of the general check, so that "*" gets its own
        // explanation.
        if (given.find('*') != std::string::npos)
            return error(400, "bad_origin", "\"*\" is refused: it would let every web page read cards");
        if (normal.empty())
            return error(400, "bad_origin", "not an origin: give the scheme, the host and the port only, as "
                                            "https://his.example.org or http://10.1.2.3:8080");
        // Compared in normal form. Adding an origin that is already listed is no error: the list
        // stays as it is and the state is returned.
        if (std::find(origins.begin(), origins.end(), normal) == origins.end()) origins.push_back(normal);
    } else {
        // Text with no normal form is looked up as it was given.
        const auto found = std::find(origins.begin(), origins.end(), normal.empty() ? given : normal);
        if (found == origins.end()) return error(404, "not_found", "that origin is not in the settings file");
        origins.erase(found);
    }
    return save(settings);
}

SettingsAnswer SettingsPage::changePort(const std::string& bodyText) {
    const Json body = parseBody(bodyText);
    // A quoted "17600" or a fraction such as 17600.0 is refused, not converted.
    if (!body.is_object() || !body.contains("port") || !body["port"].is_number_integer())
        return error(400, "bad_request", "send {\"port\": 17600}");
    const long long port = body["port"].get<long long>();
    // Checked while still signed and wide; after the cast to unsigned, -1 would be a huge positive
    // number.
    if (port < 1 || port > 65535) return error(400, "bad_port", "a port is a number from 1 to 65535");
    std::vector<std::string> problems;
    // Loaded first because save() takes the whole set: the origins and the log-on choice must go
    // back with the new port.
    ServeSettings settings = backend_.loadSettings(&problems);
    settings.port = static_cast<unsigned>(port);
    return save(settings);
}

SettingsAnswer SettingsPage::changeLogon(const std::string& bodyText) {
    const Json body = parseBody(bodyText);
    if (!body.is_object() || !body.contains("on") || !body["on"].is_boolean())
        return error(400, "bad_request", "send {\"on\": true} or {\"on\": false}");
    const bool on = body["on"].get<bool>();
    std::string why;
    // The log-on start itself is switched first; if that fails, the call ends before the file is
    // touched.
    if (!backend_.setLogonStart(on, &why)) return error(500, "not_saved", why);
    std::vector<std::string> problems;
    ServeSettings settings = backend_.loadSettings(&problems);
    settings.logonStart = on;
    return save(settings);
}

}  // namespace serve
}  // namespace idcard
