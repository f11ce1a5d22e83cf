// http_server.h - the service's HTTP and WebSocket endpoints on a loopback
// address (Boost.Beast over Asio): /v1/status, /v1/read, /v1/events,
// /v1/stop. The listener (listener.h) gives each connection a place
// (connection_registry.h) and has its peer judged (peer_gate.h); an HTTP
// session (http_session.h) has request_policy.h judge each request, bounded
// by serve_limits.h, and becomes a WebSocket session (websocket_session.h)
// on /v1/events. Requests are logged by serve_log.h.
#ifndef IDCARD_SERVE_HTTP_SERVER_H
#define IDCARD_SERVE_HTTP_SERVER_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "peer_gate.h"
#include "reader_service.h"
#include "request_policy.h"

namespace idcard {
namespace serve {

class SettingsPage;

struct ServerConfig {
    std::string address = "127.0.0.1";  // or "::1"
    unsigned port = 0;                  // 0: a free port, see HttpServer::port()
    Policy policy;                      // its port is filled in by listen()
    PeerOwners* peerOwners = nullptr;   // who holds a connection's other end; outlives the server
    // Told (on another thread, soon after listen()) whether the peer-user
    // check works here.
    std::function<void(bool works)> onPeerCheck;
};

struct ListenError {
    bool portInUse = false;  // the port is taken on 127.0.0.1 or ::1
    std::string message;
};

class HttpServer {
public:
    // `onStop` is called (on a server thread) once the stop endpoint has
    // answered; the owner then calls stop().
    HttpServer(ReaderService& service, ServerConfig config, std::function<void()> onStop);
    // stop(); a server that did not end in time is left to the process's end.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens on the address, and holds the same port on the
    // other loopback address so that no second service takes it there.
    bool listen(ListenError* error);
    unsigned port() const;
    // Replaces the allowed origins (normalOrigin() forms) for the requests
    // that arrive from now on; from any thread.
    void setAllowedOrigins(std::vector<std::string> origins);
    // Whether the peer-user check works here (false until onPeerCheck has
    // been told).
    bool peerUserCheck() const;
    // The status and settings page (before run(); it outlives the server).
    void setSettingsPage(SettingsPage* page);
    // Serves on kIoThreads threads until stop().
    void run();
    // Ends serving within about `bound`: subscribers get a close frame
    // (going away) and a short time for the close handshake, then every
    // socket is closed, and the threads are stopped and joined. False when
    // a socket was not closed or a thread did not end in time: nothing is
    // freed then. (Asio's I/O context waits in its destructor for every
    // overlapped operation the system has not completed; the service's
    // process ends without destroying it.)
    bool stop(std::chrono::milliseconds bound = std::chrono::milliseconds(1500));

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace serve
}  // namespace idcard

#endif
