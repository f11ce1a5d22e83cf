// settings_route.cpp - Beast request to SettingsRequest and back.
#include "settings_route.h"

#include "http_answers.h"
#include "settings_page.h"

namespace idcard {
namespace serve {
namespace {

// Copies a Beast request into plain strings, lets SettingsPage decide, and builds the Beast
// response from its answer, so the page's rules need no HTTP library. A header that was not sent
// becomes an empty string, the same as one sent empty. A null page is answered before anything is
// copied.
std::string field(const Request& request, const char* name) {
    const auto it = request.find(name);
    return it == request.end() ? std::string() : std::string(it->value());
}

}  // namespace

Response settingsResponse(const Request& request, SettingsPage* page) {
    if (!page) return errorResponse(404, "not_found", "this service has no settings page", request.version(), request.keep_alive());
    SettingsRequest facts;
    facts.method = std::string(request.method_string());
    facts.target = std::string(request.target());
    facts.host = field(request, "Host");
    // Kept apart from the text, since field() alone cannot tell a missing Origin from an empty
    // one.
    facts.hasOrigin = request.find(http::field::origin) != request.end();
    facts.origin = field(request, "Origin");
    facts.fetchSite = field(request, "Sec-Fetch-Site");
    facts.contentType = field(request, "Content-Type");
    facts.authorization = field(request, "Authorization");
    facts.key = field(request, "X-Settings-Key");
    facts.session = field(request, "X-Settings-Session");
    facts.body = request.body();
    const SettingsAnswer answer = page->answer(facts, SettingsAccess::Clock::now());
    Response response{static_cast<http::status>(answer.status), request.version()};
    response.set(http::field::content_type, answer.contentType);
    for (const auto& header : answer.headers) response.set(header.first, header.second);
    response.keep_alive(request.keep_alive());
    response.body() = answer.body;
    // Must follow the body: it sets Content-Length from the body's size at this moment.
    response.prepare_payload();
    return response;
}

}  // namespace serve
}  // namespace idcard
