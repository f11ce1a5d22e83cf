// session_shared.h - what the listener and every session of the service
// share: the reader service, the request policy (live: its allowed origins
// may change), the stop hook, the connection registry, the request log and
// the live connections; a connection's place in that registry; the Beast
// types the sessions speak.
#ifndef IDCARD_SERVE_SESSION_SHARED_H
#define IDCARD_SERVE_SESSION_SHARED_H

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <functional>
#include <utility>

#include "connection_registry.h"
#include "live_connections.h"
#include "live_policy.h"
#include "reader_service.h"
#include "request_policy.h"
#include "serve_log.h"

namespace idcard {
namespace serve {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Clock = std::chrono::steady_clock;

class SettingsPage;

struct Shared {
    ReaderService& service;
    LivePolicy policy;
    std::function<void()> onStop;
    ConnectionRegistry registry;
    RequestLog log;
    LiveConnections live;
    SettingsPage* settings = nullptr;  // the status and settings page; null: none
};

// A connection's place in the registry, held for its lifetime and handed
// from the HTTP session to the WebSocket session it becomes.
class Place {
public:
    Place() = default;
    Place(ConnectionRegistry* registry, int id) : registry_(registry), id_(id) {}
    Place(Place&& other) noexcept : registry_(other.registry_), id_(std::exchange(other.id_, 0)) {}
    Place& operator=(Place&& other) noexcept {
        std::swap(registry_, other.registry_);
        std::swap(id_, other.id_);
        return *this;
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        if (id_) registry_->leave(id_);
    }
    int id() const { return id_; }

private:
    ConnectionRegistry* registry_ = nullptr;
    int id_ = 0;
};

}  // namespace serve
}  // namespace idcard

#endif
