// http_server.cpp - listener, HTTP sessions and /v1/events WebSocket
// sessions. Each connection runs on its own strand; a read (ReadIdCard)
// holds one of the kIoThreads threads while the reader works.
#include "http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

#include "console_out.h"
#include "serve_limits.h"

namespace idcard {
namespace serve {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Clock = std::chrono::steady_clock;

// One of the kMaxConnections places, held for a connection's lifetime.
class ConnectionSlot {
public:
    explicit ConnectionSlot(std::atomic<int>* count) : count_(count) { ++*count_; }
    ConnectionSlot(ConnectionSlot&& other) noexcept : count_(other.count_) { other.count_ = nullptr; }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;
    ~ConnectionSlot() {
        if (count_) --*count_;
    }

private:
    std::atomic<int>* count_;
};

struct Shared {
    ReaderService& service;
    Policy policy;
    std::function<void()> onStop;
};

void logRequest(const std::string& method, const std::string& target, int status, const std::string& origin,
                Clock::time_point began) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
    writeErr("serve: " + method + " " + targetPath(target) + " " + std::to_string(status) + " origin=" +
             (origin.empty() ? "-" : origin) + " " + std::to_string(ms) + " ms\n");
}

std::string headerValue(const Request& request, http::field field) {
    const auto it = request.find(field);
    return it == request.end() ? std::string() : std::string(it->value());
}

void addCors(Response& response, const std::string& origin) {
    response.set(http::field::access_control_allow_origin, origin);
    response.set(http::field::vary, "Origin");
}

Response jsonResponse(int status, const Json& body, unsigned version, bool keepAlive) {
    Response response{static_cast<http::status>(status), version};
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(keepAlive);
    response.body() = dumpJson(body);
    response.prepare_payload();
    return response;
}

// The answer to a browser's preflight from an allowed origin, with Private
// Network Access's header when the browser asks for it.
Response preflightResponse(const Request& request, const std::string& origin) {
    Response response{http::status::no_content, request.version()};
    addCors(response, origin);
    response.set(http::field::access_control_allow_methods, "GET, POST");
    response.set(http::field::access_control_allow_headers, "Authorization, Content-Type");
    response.set(http::field::access_control_max_age, "600");
    if (beast::iequals(request["Access-Control-Request-Private-Network"], "true"))
        response.set("Access-Control-Allow-Private-Network", "true");
    response.set(http::field::cache_control, "no-store");
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    return response;
}

// ---- /v1/events -------------------------------------------------------

class EventSession : public std::enable_shared_from_this<EventSession> {
public:
    EventSession(beast::tcp_stream&& stream, Shared& shared, ConnectionSlot slot)
        : ws_(std::move(stream)), shared_(shared), slot_(std::move(slot)) {}

    ~EventSession() { leave(); }

    void start(Request request) {
        request_ = std::move(request);
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        timeouts.idle_timeout = std::chrono::seconds(kEventIdleSeconds);
        timeouts.keep_alive_pings = true;
        ws_.set_option(timeouts);
        ws_.read_message_max(kMaxEventMessageBytes);
        ws_.async_accept(request_, beast::bind_front_handler(&EventSession::onAccept, shared_from_this()));
    }

private:
    void onAccept(beast::error_code ec) {
        if (ec) return;
        std::weak_ptr<EventSession> weak = weak_from_this();
        auto executor = ws_.get_executor();
        Json error;
        id_ = shared_.service.subscribe(
            [weak, executor](const std::string& message) {
                net::post(executor, [weak, message] {
                    if (auto self = weak.lock()) self->send(message);
                });
            },
            &error);
        if (id_ == 0) {
            closeAfterSend_ = true;
            send(dumpJson(error));
        } else {
            Json hello = Json::object();
            hello["type"] = "subscribed";
            send(dumpJson(hello));
        }
        readNext();
    }

    // Client messages are read and dropped; reading is how a close is seen.
    void readNext() {
        ws_.async_read(incoming_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->leave();
                return;
            }
            self->incoming_.consume(self->incoming_.size());
            self->readNext();
        });
    }

    void send(const std::string& message) {
        if (queue_.size() >= kMaxQueuedEvents) {  // a client that does not keep up
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).socket().close(ignored);
            return;
        }
        queue_.push_back(message);
        if (queue_.size() == 1) writeNext();
    }

    void writeNext() {
        ws_.text(true);
        ws_.async_write(net::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->leave();
                return;
            }
            self->queue_.pop_front();
            if (!self->queue_.empty()) self->writeNext();
            else if (self->closeAfterSend_)
                self->ws_.async_close(websocket::close_code::try_again_later, [self](beast::error_code) {});
        });
    }

    void leave() {
        if (id_ == 0) return;
        const int id = id_;
        id_ = 0;
        shared_.service.unsubscribe(id);
    }

    websocket::stream<beast::tcp_stream> ws_;
    Shared& shared_;
    ConnectionSlot slot_;
    Request request_;
    beast::flat_buffer incoming_;
    std::deque<std::string> queue_;
    int id_ = 0;
    bool closeAfterSend_ = false;
};

// ---- HTTP ---------------------------------------------------------------

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, Shared& shared, ConnectionSlot slot)
        : stream_(std::move(socket)), shared_(shared), slot_(std::move(slot)) {}

    void start() {
        net::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::readNext, shared_from_this()));
    }

private:
    void readNext() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
        parser_->body_limit(kMaxBodyBytes);
        stream_.expires_after(std::chrono::seconds(kIdleSeconds));
        http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
    }

    void onRead(beast::error_code ec, std::size_t) {
        began_ = Clock::now();
        if (ec == http::error::header_limit) return refuse(431, "headers_too_large", "the request's headers are too large");
        if (ec == http::error::body_limit) return refuse(413, "too_large", "the request's body is too large");
        if (ec == http::error::end_of_stream || ec == http::error::partial_message) return closeConnection();
        if (ec && ec.category() == http::make_error_code(http::error::bad_target).category())
            return refuse(400, "bad_request", "the request is not valid HTTP/1.1");
        if (ec) return closeConnection();  // timeout, reset, stop

        Request request = parser_->release();
        std::size_t fields = 0;
        for (auto it = request.begin(); it != request.end(); ++it) ++fields;
        if (fields > kMaxHeaderFields) return refuse(431, "headers_too_large", "the request has too many headers");
        if (request.count(http::field::host) != 1)
            return refuse(400, "bad_request", "a request names exactly one Host");

        RequestFacts facts;
        facts.method = std::string(request.method_string());
        facts.target = std::string(request.target());
        facts.host = headerValue(request, http::field::host);
        facts.hasOrigin = request.find(http::field::origin) != request.end();
        facts.origin = headerValue(request, http::field::origin);
        facts.authorization = headerValue(request, http::field::authorization);
        facts.websocketUpgrade = websocket::is_upgrade(request);
        const Verdict verdict = judgeRequest(facts, shared_.policy);
        const std::string corsOrigin = verdict.cors ? facts.origin : std::string();

        if (verdict.status != 0) {
            Response response = jsonResponse(verdict.status, errorObject(verdict.code, verdict.message),
                                              request.version(), request.keep_alive());
            if (verdict.cors) addCors(response, corsOrigin);
            return answer(request, std::move(response), facts.origin);
        }
        switch (verdict.route) {
        case Route::Preflight:
            return answer(request, preflightResponse(request, corsOrigin), facts.origin);
        case Route::Events: {
            logRequest(facts.method, facts.target, 101, facts.origin, began_);
            std::make_shared<EventSession>(std::move(stream_), shared_, std::move(slot_))->start(std::move(request));
            return;
        }
        case Route::Stop: {
            Json body = Json::object();
            body["stopping"] = true;
            stopAfterWrite_ = true;
            Response response = jsonResponse(200, body, request.version(), false);
            if (verdict.cors) addCors(response, corsOrigin);
            return answer(request, std::move(response), facts.origin);
        }
        default: {
            const Reply reply = verdict.route == Route::Read ? shared_.service.read() : shared_.service.status();
            Response response = jsonResponse(reply.status, reply.body, request.version(), request.keep_alive());
            if (verdict.cors) addCors(response, corsOrigin);
            return answer(request, std::move(response), facts.origin);
        }
        }
    }

    // A request that cannot be read on: the answer, then the connection closes.
    void refuse(int status, const char* code, const char* message) {
        auto response = std::make_shared<Response>(jsonResponse(status, errorObject(code, message), 11, false));
        logRequest("-", "-", status, std::string(), began_);
        write(response);
    }

    void answer(const Request& request, Response response, const std::string& origin) {
        logRequest(std::string(request.method_string()), std::string(request.target()), response.result_int(), origin,
                   began_);
        write(std::make_shared<Response>(std::move(response)));
    }

    void write(const std::shared_ptr<Response>& response) {
        stream_.expires_after(std::chrono::seconds(kIdleSeconds));
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                              if (self->stopAfterWrite_) self->shared_.onStop();
                              if (ec || !response->keep_alive()) return self->closeConnection();
                              self->readNext();
                          });
    }

    void closeConnection() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    Shared& shared_;
    ConnectionSlot slot_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Clock::time_point began_ = Clock::now();
    bool stopAfterWrite_ = false;
};

// A connection beyond kMaxConnections: a short 503, then closed.
void refuseConnection(tcp::socket&& socket) {
    struct Refusal {
        tcp::socket socket;
        std::string text;
    };
    auto refusal = std::make_shared<Refusal>(Refusal{std::move(socket), std::string()});
    const std::string body = dumpJson(errorObject("too_many_connections", "too many connections; try again"));
    refusal->text = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
                    "Connection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body;
    net::async_write(refusal->socket, net::buffer(refusal->text), [refusal](beast::error_code, std::size_t) {
        beast::error_code ignored;
        refusal->socket.shutdown(tcp::socket::shutdown_send, ignored);
        refusal->socket.close(ignored);
    });
}

}  // namespace

struct HttpServer::Impl {
    Impl(ReaderService& service, ServerConfig config, std::function<void()> onStop)
        : config(std::move(config)), shared{service, this->config.policy, std::move(onStop)}, acceptor(io) {}

    void accept() {
        acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
            if (!ec) {
                if (connections >= kMaxConnections) {
                    refuseConnection(std::move(socket));
                } else {
                    std::make_shared<HttpSession>(std::move(socket), shared, ConnectionSlot(&connections))->start();
                }
            }
            accept();
        });
    }

    ServerConfig config;
    Shared shared;
    net::io_context io{kIoThreads};
    tcp::acceptor acceptor;
    std::atomic<int> connections{0};
    std::vector<std::thread> threads;
};

HttpServer::HttpServer(ReaderService& service, ServerConfig config, std::function<void()> onStop)
    : impl_(new Impl(service, std::move(config), std::move(onStop))) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::listen(std::string* error) {
    beast::error_code ec;
    const net::ip::address address = net::ip::make_address(impl_->config.address, ec);
    if (ec || !address.is_loopback()) {
        *error = "the service listens on 127.0.0.1 or ::1 only, not " + impl_->config.address;
        return false;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(impl_->config.port));
    tcp::acceptor& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
#ifdef _WIN32
    // No other program may bind the same port beside us and take requests.
    if (!ec) {
        BOOL exclusive = TRUE;
        setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                   sizeof exclusive);
    }
#endif
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        *error = "cannot listen on " + impl_->config.address + " port " + std::to_string(impl_->config.port) + ": " +
                 ec.message();
        return false;
    }
    impl_->config.port = acceptor.local_endpoint().port();
    impl_->shared.policy.port = impl_->config.port;
    return true;
}

unsigned HttpServer::port() const { return impl_->config.port; }

void HttpServer::run() {
    impl_->accept();
    for (int i = 0; i < kIoThreads; ++i) impl_->threads.emplace_back([this] { impl_->io.run(); });
}

void HttpServer::stop() {
    if (impl_->threads.empty()) return;
    // Open connections end with the io_context, which owns their handlers:
    // an event subscriber that goes then finds the service shut down.
    impl_->io.stop();
    for (std::thread& thread : impl_->threads) thread.join();
    impl_->threads.clear();
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
}

}  // namespace serve
}  // namespace idcard
