// http_server.h - the service's HTTP and WebSocket endpoints on a loopback
// address (Boost.Beast over Asio): /v1/status, /v1/read, /v1/events,
// /v1/stop, each request judged by request_policy.h first and bounded by
// serve_limits.h. Requests are logged with method, path, status, origin and
// duration only.
#ifndef IDCARD_SERVE_HTTP_SERVER_H
#define IDCARD_SERVE_HTTP_SERVER_H

#include <functional>
#include <memory>
#include <string>

#include "reader_service.h"
#include "request_policy.h"

namespace idcard {
namespace serve {

struct ServerConfig {
    std::string address = "127.0.0.1";  // or "::1"
    unsigned port = 0;                  // 0: a free port, see HttpServer::port()
    Policy policy;                      // its port is filled in by listen()
};

class HttpServer {
public:
    // `onStop` is called (on a server thread) once the stop endpoint has
    // answered; the owner then calls stop().
    HttpServer(ReaderService& service, ServerConfig config, std::function<void()> onStop);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; false with a reason in `error`.
    bool listen(std::string* error);
    unsigned port() const;
    // Serves on kIoThreads threads until stop().
    void run();
    // Ends serving: the threads are stopped and joined, the listener closed.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace serve
}  // namespace idcard

#endif
