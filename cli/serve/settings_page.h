// settings_page.h - the status and settings page the service serves on its
// own origin, opened only from the desk program: its routes, who may use
// them (settings_access.h), and what a change does. Pure: settings.ini,
// the allowlist in force, the log-on start, the log and the status are
// reached through a SettingsBackend.
//
//   POST /v1/settings/key      the user's token, no Origin: {"url": ".../settings?key=K"}
//   GET  /settings             the page (and /settings/page.js, /settings/page.css): no data in them
//   POST /settings/api/...     the page's calls: Origin this service's own,
//                              Sec-Fetch-Site same-origin when sent, JSON, and
//                              X-Settings-Key (session) or X-Settings-Session (the rest)
//
// A cross-site form cannot send JSON nor the headers; another origin fails
// the Origin check and gets no CORS headers; a stale or missing key or
// session gets 401. Nothing is changed by a refused request.
#ifndef IDCARD_SERVE_SETTINGS_PAGE_H
#define IDCARD_SERVE_SETTINGS_PAGE_H

#include <string>
#include <utility>
#include <vector>

#include "settings_access.h"
#include "settings_file.h"

namespace idcard {
namespace serve {

// How much of the log's end the page is given.
const std::size_t kSettingsLogBytes = 32768;

class SettingsBackend {
public:
    virtual ~SettingsBackend() = default;
    // settings.ini's [serve] section (settings_file_win.h): the running
    // service sees a saved change of its origins by itself.
    virtual ServeSettings loadSettings(std::vector<std::string>* problems) = 0;
    virtual bool saveSettings(const ServeSettings& settings, std::string* error) = 0;
    // The log-on start (the user's Run value "recogn").
    virtual bool logonStart() = 0;
    virtual bool setLogonStart(bool on, std::string* error) = 0;
    // The end of the service's log as it is on disk.
    virtual std::string logEnd() = 0;
    // /v1/status's answer (JSON text).
    virtual std::string statusJson() = 0;
};

struct SettingsRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string host;    // already checked: a loopback name with this port
    bool hasOrigin = false;
    std::string origin;
    std::string fetchSite;  // Sec-Fetch-Site, "" when not sent
    std::string contentType;
    std::string authorization;
    std::string key;      // X-Settings-Key
    std::string session;  // X-Settings-Session
    std::string body;
};

struct SettingsAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides the content type
};

class SettingsPage {
public:
    // `token`: the user's; `fixedOrigins`: allowed by the command line or
    // serve-origins.txt, shown but not changed by the page; `settingsUsed`:
    // false when the command line's origins replace settings.ini's; `port`:
    // where the service listens.
    SettingsPage(SettingsAccess& access, SettingsBackend& backend, std::string token,
                 std::vector<std::string> fixedOrigins, bool settingsUsed, unsigned port);

    static bool handles(const std::string& path);
    SettingsAnswer answer(const SettingsRequest& request, SettingsAccess::Clock::time_point now);

private:
    SettingsAnswer api(const std::string& path, const SettingsRequest& request);
    SettingsAnswer state();
    SettingsAnswer changeOrigins(const std::string& body, bool add);
    SettingsAnswer save(const ServeSettings& settings);
    SettingsAnswer changePort(const std::string& body);
    SettingsAnswer changeLogon(const std::string& body);

    SettingsAccess& access_;
    SettingsBackend& backend_;
    const std::string token_;
    const std::vector<std::string> fixedOrigins_;
    const bool settingsUsed_;
    const unsigned port_;
};

// The last `count` lines of a log's end, each with anything shaped like a
// token (64 hex digits) or an identity number (15 or more digits, a final X
// allowed) blotted out: the page never shows either. The first line is
// dropped when `text` may begin inside one.
std::vector<std::string> logLinesForPage(const std::string& text, std::size_t count, bool cutAtStart);

}  // namespace serve
}  // namespace idcard

#endif
