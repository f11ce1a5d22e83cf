// http_answers.cpp - building the service's answers.
#include "http_answers.h"

#include <utility>

#include "answer_json.h"

namespace idcard {
namespace serve {

// Builds complete responses for the sessions to send: JSON, errors wrapped as JSON, and the bridge
// page's files. addCors() is separate and adds its headers to a response already built, naming one
// origin rather than a wildcard; Vary tells caches that the answer depends on the request's
// Origin.
void addCors(Response& response, const std::string& origin) {
    response.set(http::field::access_control_allow_origin, origin);
    response.set(http::field::vary, "Origin");
}

Response jsonResponse(int status, std::string body, unsigned version, bool keepAlive) {
    Response response{static_cast<http::status>(status), version};
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(keepAlive);
    response.body() = std::move(body);
    // Comes after the body is set, because it derives Content-Length from the body's size.
    response.prepare_payload();
    return response;
}

Response bridgeFileResponse(const EmbeddedFile& file, const std::string& host, unsigned version, bool keepAlive) {
    Response response{http::status::ok, version};
    response.set(http::field::content_type, bridgeContentType(file));
    // Its card data goes to the opener by postMessage; nothing is kept.
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    // An iframe gets nothing: the page serves a window that opened it.
    response.set("X-Frame-Options", "DENY");
    response.set("Content-Security-Policy",
                 "default-src 'none'; script-src 'self'; style-src 'self'; img-src data:; connect-src 'self' ws://" +
                     host + "; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    response.set("Referrer-Policy", "no-referrer");
    response.set("Cross-Origin-Resource-Policy", "same-origin");
    response.keep_alive(keepAlive);
    // Copied by size, so zero bytes inside a file do not cut it short.
    response.body().assign(reinterpret_cast<const char*>(file.bytes), file.size);
    response.prepare_payload();
    return response;
}

Response errorResponse(int status, const std::string& code, const std::string& message, unsigned version,
                       bool keepAlive) {
    return jsonResponse(status, dumpJson(errorObject(code, message)), version, keepAlive);
}

}  // namespace serve
}  // namespace idcard
