// health_probe.cpp - one HTTP request with Beast, on an io_context of its own.
#include "health_probe.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <optional>

namespace idcard {
namespace serve {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Connects, sends one GET and reads the answer as a chain of asynchronous steps, run to the end on
// the calling thread. A failed step starts no further one, so the reply keeps what was reached:
// connected may be true while status is still 0.
HealthReply askHealth(const std::string& address, unsigned port, std::chrono::milliseconds bound) {
    HealthReply reply;
    beast::error_code ec;
    const net::ip::address ip = net::ip::make_address(address, ec);
    if (ec) return reply;
    net::io_context io;
    beast::tcp_stream stream(io);
    // IPv6 needs brackets before the port: "::1" and 8080 give "[::1]:8080".
    const std::string host = (ip.is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(port);
    http::request<http::empty_body> request{http::verb::get, "/v1/health", 11};
    request.set(http::field::host, host);
    request.set(http::field::connection, "close");
    beast::flat_buffer buffer;
    std::optional<http::response_parser<http::string_body>> parser(std::in_place);
    // A body over 4096 bytes fails the read, leaving status 0.
    parser->body_limit(4096);

    // Set once and not renewed, so the bound covers connecting, writing and reading together.
    stream.expires_after(bound);
    stream.async_connect(tcp::endpoint(ip, static_cast<unsigned short>(port)), [&](beast::error_code connected) {
        if (connected) return;
        reply.connected = true;
        http::async_write(stream, request, [&](beast::error_code written, std::size_t) {
            if (written) return;
            http::async_read(stream, buffer, *parser, [&](beast::error_code read, std::size_t) {
                if (read) return;
                reply.status = parser->get().result_int();
                reply.body = parser->get().body();
            });
        });
    });
    // Returns when no step is pending, so the locals captured by reference outlive their handlers.
    io.run();
    return reply;
}

}  // namespace serve
}  // namespace idcard
