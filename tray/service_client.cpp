// service_client.cpp - Boost.Beast clients over a fresh io_context each.
#include "service_client.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <mutex>

namespace idcard {
namespace tray {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// Talks to the service on the loopback address in two ways: a single bounded HTTP exchange, and a
// WebSocket subscription that hands on each message until it ends. Both start a chain of
// asynchronous steps on a local io_context and block in run() until the chain stops, so callbacks
// run on the caller's thread. Only cancel() is meant to come from another thread, and it shares
// its state with the subscription under a mutex.
tcp::endpoint loopback(unsigned port) {
    return tcp::endpoint(net::ip::address_v4::loopback(), static_cast<unsigned short>(port));
}

std::string hostHeader(unsigned port) { return "127.0.0.1:" + std::to_string(port); }

}  // namespace

HttpAnswer httpCall(unsigned port, const char* method, const std::string& target, const std::string& token,
                    std::chrono::milliseconds bound) {
    // Filled in only after the whole response was read; a failure at any earlier step leaves it as
    // constructed, which callers see as status 0.
    HttpAnswer answer;
    net::io_context io;
    beast::tcp_stream stream(io);
    beast::flat_buffer buffer;
    http::request<http::string_body> request{http::string_to_verb(method), target, 11};
    request.set(http::field::host, hostHeader(port));
    request.set(http::field::connection, "close");
    if (!token.empty()) request.set(http::field::authorization, "Bearer " + token);
    request.prepare_payload();
    http::response_parser<http::string_body> parser;
    parser.body_limit(4u << 20);

    // Set once for connect, write and read together, so bound limits the whole exchange rather
    // than each step.
    stream.expires_after(bound);
    stream.async_connect(loopback(port), [&](beast::error_code ec) {
        if (ec) return;
        http::async_write(stream, request, [&](beast::error_code written, std::size_t) {
            if (written) return;
            http::async_read(stream, buffer, parser, [&](beast::error_code read, std::size_t) {
                if (read) return;
                answer.status = static_cast<int>(parser.get().result_int());
                answer.body = parser.get().body();
            });
        });
    });
    // The handlers refer to this function's locals, so it may not return before run() has no work
    // left.
    io.run();
    return answer;
}

struct EventsSubscription::Impl {
    std::mutex mutex;
    net::io_context* io = nullptr;  // the running subscription's, under mutex
    bool cancelled = false;
};

EventsSubscription::EventsSubscription() : impl_(new Impl) {}
EventsSubscription::~EventsSubscription() = default;

bool EventsSubscription::run(unsigned port, const std::string& token,
                             const std::function<void(const std::string&)>& onMessage) {
    net::io_context io;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // A cancel that came before the start is honoured here. One that comes after io is
        // registered stops the context, and run() then returns at once even if it had not yet
        // begun.
        if (impl_->cancelled) return false;
        impl_->io = &io;
    }
    websocket::stream<beast::tcp_stream> ws(io);
    beast::flat_buffer buffer;
    bool subscribed = false;
    // Captured by reference so that the handler can call it again for the next message. An error
    // starts no further read, which leaves run() without work and ends the subscription.
    std::function<void()> readNext = [&] {
        ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
            if (ec) return;
            onMessage(beast::buffers_to_string(buffer.data()));
            // Without this, the next message would be appended to the one already delivered.
            buffer.consume(buffer.size());
            readNext();
        });
    };
    // This limit covers the TCP connect alone; it is lifted afterwards because the WebSocket
    // stream keeps its own timeouts.
    beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(5));
    beast::get_lowest_layer(ws).async_connect(loopback(port), [&](beast::error_code ec) {
        if (ec) return;
        // Pings both ways: a service that stops answering them ends the
        // subscription, and a quiet one never does.
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
        timeouts.handshake_timeout = std::chrono::seconds(5);
        timeouts.idle_timeout = std::chrono::seconds(40);
        timeouts.keep_alive_pings = true;
        ws.set_option(timeouts);
        ws.read_message_max(4u << 20);
        ws.set_option(websocket::stream_base::decorator([&token](websocket::request_type& request) {
            request.set(http::field::authorization, "Bearer " + token);
        }));
        ws.async_handshake(hostHeader(port), "/v1/events", [&](beast::error_code shaken) {
            if (shaken) return;
            // Set only after the handshake, so the result tells a subscription that ended from one
            // that never began.
            subscribed = true;
            readNext();
        });
    });
    io.run();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Cleared under the mutex before io goes out of scope, so cancel() cannot stop a context that
    // no longer exists.
    impl_->io = nullptr;
    return subscribed;
}

// Nothing here resets the flag, so after a cancel every later run on this object returns false at
// once. Stopping the context abandons pending reads without a closing handshake.
void EventsSubscription::cancel() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->cancelled = true;
    if (impl_->io) impl_->io->stop();
}

}  // namespace tray
}  // namespace idcard
