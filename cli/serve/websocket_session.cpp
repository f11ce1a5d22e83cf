// websocket_session.cpp - the /v1/events session: accept, subscribe, send
// the events in order, close once no write is in progress.
#include "websocket_session.h"

#include <utility>

#include "serve_limits.h"

namespace idcard {
namespace serve {

// Runs one event connection from upgrade to close. start() accepts, onAccept() subscribes and
// begins reading, and each event goes through send() into queue_, which writeNext() empties one
// write at a time. Pending operations hold a shared pointer that keeps the session alive;
// callbacks given to the service hold weak ones and post to the stream's executor, so the members
// need no lock.
WebSocketSession::WebSocketSession(beast::tcp_stream&& stream, Shared& shared, Place place)
    : ws_(std::move(stream)), shared_(shared), place_(std::move(place)) {}

WebSocketSession::~WebSocketSession() {
    leave();
    if (live_) shared_.live.remove(live_);
}

void WebSocketSession::closeSocket() {
    beast::get_lowest_layer(ws_).close();
    if (live_) shared_.live.remove(std::exchange(live_, 0));
}

void WebSocketSession::goAway() { closeWith(websocket::close_code::going_away); }

void WebSocketSession::start(Request request) {
    // The end of the service closes the socket at once, a close handshake
    // under way or not.
    std::weak_ptr<WebSocketSession> weak = weak_from_this();
    auto executor = ws_.get_executor();
    live_ = shared_.live.add([weak, executor] {
        net::post(executor, [weak] {
            if (auto self = weak.lock()) self->closeSocket();
        });
    });
    // An id of 0 counts as a refusal, so the connection ends before any handshake.
    if (!live_) return closeSocket();
    request_ = std::move(request);
    // The WebSocket timeouts set below take over; the TCP stream's own timer must not run beside
    // them.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(kEventIdleSeconds);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(kMaxEventMessageBytes);
    ws_.async_accept(request_, beast::bind_front_handler(&WebSocketSession::onAccept, shared_from_this()));
}

void WebSocketSession::onAccept(beast::error_code ec) {
    if (ec) return;
    accepted_ = true;
    // goAway() came during the handshake: close now, without subscribing.
    if (closeWanted_) return closeWith(*closeWanted_);
    std::weak_ptr<WebSocketSession> weak = weak_from_this();
    auto executor = ws_.get_executor();
    id_ = shared_.service.subscribe([weak, executor](const EventHub::Message& message, bool last) {
        net::post(executor, [weak, message, last] {
            if (auto self = weak.lock()) self->send(message, last);
        });
    });
    readNext();
}

// Client messages are read and dropped; reading is how a close is seen.
void WebSocketSession::readNext() {
    ws_.async_read(incoming_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            self->leave();
            return;
        }
        self->incoming_.consume(self->incoming_.size());
        self->readNext();
    });
}

void WebSocketSession::send(const EventHub::Message& message, bool last) {
    if (closing_) return;
    if (queue_.size() >= kMaxQueuedEvents) return closeSocket();  // a client that does not keep up
    queue_.push_back(Outgoing{message, last});
    // The entry being written stays at the front, as the write uses its text. Size 1 therefore
    // means no write is running; at 2 or more the completion handler goes on.
    if (queue_.size() == 1) writeNext();
}

void WebSocketSession::writeNext() {
    ws_.text(true);
    ws_.async_write(net::buffer(*queue_.front().text), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            self->leave();
            return;
        }
        const bool last = self->queue_.front().last;
        self->queue_.pop_front();
        if (last) {
            self->queue_.clear();
            self->closeWith(websocket::close_code::try_again_later);
        } else if (self->closeWanted_) {
            // Drops the waiting events, since closeWith() would only postpone again with a queue
            // that is not empty.
            self->queue_.clear();
            self->closeWith(*self->closeWanted_);
        } else if (!self->queue_.empty()) {
            self->writeNext();
        }
    });
}

// Sends a close frame once no write is in progress.
void WebSocketSession::closeWith(websocket::close_code code) {
    if (closing_) return;
    if (!accepted_ || !queue_.empty()) {
        closeWanted_ = code;
        return;
    }
    // From here send() ignores events, so no write starts beside the close frame.
    closing_ = true;
    leave();
    ws_.async_close(code, [self = shared_from_this()](beast::error_code) {});
}

void WebSocketSession::leave() {
    if (id_ == 0) return;
    const int id = id_;
    // Cleared before the call, so the several ways of ending unsubscribe once.
    id_ = 0;
    shared_.service.unsubscribe(id);
}

}  // namespace serve
}  // namespace idcard
