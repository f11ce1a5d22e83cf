// websocket_session.h - a /v1/events WebSocket: the HTTP session hands over
// its stream and upgrade request; the session subscribes to the reader
// service's events and sends each in order on its own strand, closing a
// client that falls too far behind.
#ifndef IDCARD_SERVE_WEBSOCKET_SESSION_H
#define IDCARD_SERVE_WEBSOCKET_SESSION_H

#include <deque>
#include <memory>
#include <optional>

#include "event_hub.h"
#include "session_shared.h"

namespace idcard {
namespace serve {

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(beast::tcp_stream&& stream, Shared& shared, Place place);
    ~WebSocketSession();

    // Accepts the upgrade and starts the subscription; on the stream's strand.
    void start(Request request);
    // Ends the session with a close frame (going away); on its strand.
    void goAway();

private:
    struct Outgoing {
        EventHub::Message text;
        bool last;
    };

    void onAccept(beast::error_code ec);
    void readNext();
    void send(const EventHub::Message& message, bool last);
    void writeNext();
    void closeWith(websocket::close_code code);
    void leave();
    void closeSocket();

    websocket::stream<beast::tcp_stream> ws_;
    Shared& shared_;
    Place place_;
    Request request_;
    beast::flat_buffer incoming_;
    std::deque<Outgoing> queue_;
    int id_ = 0;
    int live_ = 0;  // its id among the live connections
    bool accepted_ = false;
    bool closing_ = false;
    std::optional<websocket::close_code> closeWanted_;
};

}  // namespace serve
}  // namespace idcard

#endif
