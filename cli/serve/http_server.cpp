// http_server.cpp - listener, HTTP sessions and /v1/events WebSocket
// sessions. Each connection runs on its own strand. No handler waits for the
// library: a read is handed to the service and its answer posted back to the
// connection's strand.
#include "http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "connection_registry.h"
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

struct Shared {
    ReaderService& service;
    Policy policy;
    std::function<void()> onStop;
    ConnectionRegistry registry;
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

Endpoint endpointOf(const tcp::endpoint& from) {
    Endpoint to;
    to.port = from.port();
    to.v6 = from.address().is_v6();
    if (to.v6) {
        const auto bytes = from.address().to_v6().to_bytes();
        std::copy(bytes.begin(), bytes.end(), to.address.begin());
    } else {
        const auto bytes = from.address().to_v4().to_bytes();
        std::copy(bytes.begin(), bytes.end(), to.address.begin());
    }
    return to;
}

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

int headerCount(const Request& request, http::field field) { return static_cast<int>(request.count(field)); }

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
    response.prepare_payload();
    return response;
}

Response errorResponse(int status, const std::string& code, const std::string& message, unsigned version,
                       bool keepAlive) {
    return jsonResponse(status, dumpJson(errorObject(code, message)), version, keepAlive);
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

RequestFacts factsOf(const Request& request) {
    RequestFacts facts;
    facts.method = std::string(request.method_string());
    facts.target = std::string(request.target());
    facts.host = headerValue(request, http::field::host);
    facts.hasOrigin = request.find(http::field::origin) != request.end();
    facts.origin = headerValue(request, http::field::origin);
    facts.authorization = headerValue(request, http::field::authorization);
    facts.websocketUpgrade = websocket::is_upgrade(request);
    facts.hostCount = headerCount(request, http::field::host);
    facts.originCount = headerCount(request, http::field::origin);
    facts.authorizationCount = headerCount(request, http::field::authorization);
    for (auto range = request.equal_range(http::field::transfer_encoding); range.first != range.second; ++range.first)
        facts.transferEncodings.emplace_back(range.first->value());
    facts.hasContentLength = request.find(http::field::content_length) != request.end();
    return facts;
}

// ---- /v1/events -------------------------------------------------------

class EventSession : public std::enable_shared_from_this<EventSession> {
public:
    EventSession(beast::tcp_stream&& stream, Shared& shared, Place place)
        : ws_(std::move(stream)), shared_(shared), place_(std::move(place)) {}

    ~EventSession() { leave(); }

    // Ends the session with a close frame (going away); on its strand.
    void goAway() { closeWith(websocket::close_code::going_away); }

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
    struct Outgoing {
        EventHub::Message text;
        bool last;
    };

    void onAccept(beast::error_code ec) {
        if (ec) return;
        accepted_ = true;
        if (closeWanted_) return closeWith(*closeWanted_);
        std::weak_ptr<EventSession> weak = weak_from_this();
        auto executor = ws_.get_executor();
        id_ = shared_.service.subscribe([weak, executor](const EventHub::Message& message, bool last) {
            net::post(executor, [weak, message, last] {
                if (auto self = weak.lock()) self->send(message, last);
            });
        });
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

    void send(const EventHub::Message& message, bool last) {
        if (closing_) return;
        if (queue_.size() >= kMaxQueuedEvents) {  // a client that does not keep up
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).socket().close(ignored);
            return;
        }
        queue_.push_back(Outgoing{message, last});
        if (queue_.size() == 1) writeNext();
    }

    void writeNext() {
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
                self->queue_.clear();
                self->closeWith(*self->closeWanted_);
            } else if (!self->queue_.empty()) {
                self->writeNext();
            }
        });
    }

    // Sends a close frame once no write is in progress.
    void closeWith(websocket::close_code code) {
        if (closing_) return;
        if (!accepted_ || !queue_.empty()) {
            closeWanted_ = code;
            return;
        }
        closing_ = true;
        leave();
        ws_.async_close(code, [self = shared_from_this()](beast::error_code) {});
    }

    void leave() {
        if (id_ == 0) return;
        const int id = id_;
        id_ = 0;
        shared_.service.unsubscribe(id);
    }

    websocket::stream<beast::tcp_stream> ws_;
    Shared& shared_;
    Place place_;
    Request request_;
    beast::flat_buffer incoming_;
    std::deque<Outgoing> queue_;
    int id_ = 0;
    bool accepted_ = false;
    bool closing_ = false;
    std::optional<websocket::close_code> closeWanted_;
};

// ---- HTTP ---------------------------------------------------------------

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, Shared& shared, bool otherUser)
        : stream_(std::move(socket)), shared_(shared), otherUser_(otherUser) {}

    // Closes the connection, from any thread.
    ConnectionRegistry::Closer closer() {
        std::weak_ptr<HttpSession> weak = weak_from_this();
        auto executor = stream_.get_executor();
        return [weak, executor] {
            net::post(executor, [weak] {
                if (auto self = weak.lock()) self->closeConnection();
            });
        };
    }

    void start(Place place) {
        place_ = std::move(place);
        net::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::readHeader, shared_from_this()));
    }

    // Every place is taken: a short 503, then closed.
    void refuseCrowded() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            self->refuse(503, "too_many_connections", "too many connections; try again");
        });
    }

private:
    void readHeader() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
        parser_->body_limit(kMaxBodyBytes);
        if (served_) shared_.registry.waiting(place_.id(), Clock::now());
        // A new connection sends its request at once; one that has been
        // served may wait a while for the next.
        stream_.expires_after(std::chrono::seconds(served_ ? kIdleSeconds : kHeaderSeconds));
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&HttpSession::onHeader, shared_from_this()));
    }

    // Common outcomes of reading a header or a body; true when handled.
    bool readFailed(beast::error_code ec) {
        if (!ec) return false;
        if (ec == http::error::header_limit) refuse(431, "headers_too_large", "the request's headers are too large");
        else if (ec == http::error::body_limit) refuse(413, "too_large", "the request's body is too large");
        else if (ec == http::error::end_of_stream || ec == http::error::partial_message) closeConnection();
        else if (ec.category() == http::make_error_code(http::error::bad_target).category())
            refuse(400, "bad_request", "the request is not valid HTTP/1.1");
        else closeConnection();  // timeout, reset, stop
        return true;
    }

    void onHeader(beast::error_code ec, std::size_t) {
        began_ = Clock::now();
        if (readFailed(ec)) return;
        shared_.registry.busy(place_.id());
        const Request& request = parser_->get();
        if (otherUser_) {
            logRequest(std::string(request.method_string()), std::string(request.target()), 403, std::string(), began_);
            return write(std::make_shared<Response>(errorResponse(
                403, "other_user", "this service answers programs of its own Windows user only", request.version(),
                false)));
        }
        std::size_t fields = 0;
        for (auto it = request.begin(); it != request.end(); ++it) ++fields;
        if (fields > kMaxHeaderFields) return refuse(431, "headers_too_large", "the request has too many headers");

        facts_ = factsOf(request);
        verdict_ = judgeRequest(facts_, shared_.policy);
        if (verdict_.status != 0) {
            // The body, if any, is not read, and a request that cannot be
            // framed for sure leaves the rest of the stream unknown: the
            // connection closes after the answer.
            Response response = errorResponse(verdict_.status, verdict_.code, verdict_.message, request.version(),
                                              request.keep_alive() && parser_->is_done() && verdict_.status != 400);
            if (verdict_.cors) addCors(response, verdict_.corsOrigin);
            return answer(std::move(response));
        }
        if (parser_->is_done()) return route();
        stream_.expires_after(std::chrono::seconds(kHeaderSeconds));
        http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::onBody, shared_from_this()));
    }

    void onBody(beast::error_code ec, std::size_t) {
        if (readFailed(ec)) return;
        route();
    }

    void route() {
        request_ = parser_->release();
        switch (verdict_.route) {
        case Route::Preflight:
            return answer(preflightResponse(request_, verdict_.corsOrigin));
        case Route::Events: {
            // The WebSocket session does not exist yet when its place is
            // taken; its closer finds it through this cell (on this strand).
            auto cell = std::make_shared<std::weak_ptr<EventSession>>();
            auto executor = stream_.get_executor();
            const bool placed = shared_.registry.subscribe(place_.id(), [cell, executor] {
                net::post(executor, [cell] {
                    if (auto events = cell->lock()) events->goAway();
                });
            });
            if (!placed) {
                Response response = errorResponse(503, "too_many_subscribers", "too many subscribers; try again",
                                                  request_.version(), false);
                if (verdict_.cors) addCors(response, verdict_.corsOrigin);
                return answer(std::move(response));
            }
            logRequest(facts_.method, facts_.target, 101, facts_.origin, began_);
            auto events = std::make_shared<EventSession>(std::move(stream_), shared_, std::move(place_));
            *cell = events;
            events->start(std::move(request_));
            return;
        }
        case Route::Stop: {
            stopAfterWrite_ = true;
            Response response = jsonResponse(200, "{\"stopping\":true}", request_.version(), false);
            if (verdict_.cors) addCors(response, verdict_.corsOrigin);
            return answer(std::move(response));
        }
        case Route::Read: {
            auto executor = stream_.get_executor();
            return shared_.service.read([self = shared_from_this(), executor](Reply reply) {
                net::post(executor, [self, reply = std::move(reply)]() mutable { self->answerReply(std::move(reply)); });
            });
        }
        default:
            return answerReply(shared_.service.status());
        }
    }

    void answerReply(Reply reply) {
        Response response = jsonResponse(reply.status, std::move(reply.body), request_.version(), request_.keep_alive());
        if (verdict_.cors) addCors(response, verdict_.corsOrigin);
        answer(std::move(response));
    }

    // A request that cannot be read on: the answer, then the connection closes.
    void refuse(int status, const char* code, const char* message) {
        logRequest("-", "-", status, std::string(), began_);
        write(std::make_shared<Response>(errorResponse(status, code, message, 11, false)));
    }

    void answer(Response response) {
        logRequest(facts_.method, facts_.target, response.result_int(), facts_.origin, began_);
        write(std::make_shared<Response>(std::move(response)));
    }

    void write(const std::shared_ptr<Response>& response) {
        stream_.expires_after(std::chrono::seconds(kIdleSeconds));
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                              if (self->stopAfterWrite_) self->shared_.onStop();
                              if (ec || !response->keep_alive()) return self->closeConnection();
                              self->served_ = true;
                              self->readHeader();
                          });
    }

    void closeConnection() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    Shared& shared_;
    const bool otherUser_;
    Place place_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Request request_;
    RequestFacts facts_;
    Verdict verdict_;
    Clock::time_point began_ = Clock::now();
    bool served_ = false;
    bool stopAfterWrite_ = false;
};

bool portTaken(const beast::error_code& ec) {
    // Another socket with exclusive use of the port makes bind fail with
    // "access denied" on Windows.
    return ec == net::error::address_in_use || ec == net::error::access_denied;
}

// Opens and binds `acceptor` on `endpoint`, with no other program allowed on
// the same address and port.
beast::error_code bindExclusive(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
    beast::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
#ifdef _WIN32
    if (!ec) {
        BOOL exclusive = TRUE;
        setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                   sizeof exclusive);
    }
#endif
    if (!ec) acceptor.bind(endpoint, ec);
    if (ec) {
        beast::error_code ignored;
        acceptor.close(ignored);
    }
    return ec;
}

}  // namespace

struct HttpServer::Impl {
    Impl(ReaderService& service, ServerConfig config, std::function<void()> onStop)
        : config(std::move(config)),
          shared{service, this->config.policy, std::move(onStop), ConnectionRegistry(limits())},
          strand(net::make_strand(io)),
          acceptor(strand),
          twin(strand),
          retry(strand) {}

    static ConnectionLimits limits() {
        ConnectionLimits limits;
        limits.http = kMaxHttpConnections;
        limits.subscribers = kMaxSubscribers;
        limits.unsentPerProcess = kMaxUnsentPerProcess;
        limits.grace = std::chrono::milliseconds(kEvictGraceMs);
        return limits;
    }

    void accept() {
        acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
            if (ec) {
                // A persistent error (no sockets left, say) is tried again
                // after a pause that grows, not at once.
                backoff = std::min(backoff * 2 + std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
                retry.expires_after(backoff);
                retry.async_wait([this](beast::error_code waited) {
                    if (!waited) accept();
                });
                return;
            }
            backoff = std::chrono::milliseconds(0);
            admit(std::move(socket));
            accept();
        });
    }

    void admit(tcp::socket socket) {
        beast::error_code ec;
        const tcp::endpoint remote = socket.remote_endpoint(ec);
        if (ec) return;  // gone already
        const tcp::endpoint local = socket.local_endpoint(ec);
        if (ec) return;
        const Admission admission = gate ? gate->admit(endpointOf(remote), endpointOf(local)) : Admission();
        auto session = std::make_shared<HttpSession>(std::move(socket), shared, admission.refused);
        const int id = shared.registry.admit(admission.pid, Clock::now(), session->closer());
        if (id == 0) return session->refuseCrowded();
        session->start(Place(&shared.registry, id));
    }

    ServerConfig config;
    Shared shared;
    net::io_context io{kIoThreads};
    net::strand<net::io_context::executor_type> strand;
    tcp::acceptor acceptor;
    tcp::acceptor twin;  // the same port on the other loopback address, bound only
    net::steady_timer retry;
    std::chrono::milliseconds backoff{0};
    std::unique_ptr<PeerGate> gate;
    std::vector<std::thread> threads;
};

HttpServer::HttpServer(ReaderService& service, ServerConfig config, std::function<void()> onStop)
    : impl_(new Impl(service, std::move(config), std::move(onStop))) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::listen(ListenError* error) {
    Impl& impl = *impl_;
    beast::error_code ec;
    const net::ip::address address = net::ip::make_address(impl.config.address, ec);
    if (ec || !address.is_loopback()) {
        error->message = "the service listens on 127.0.0.1 or ::1 only, not " + impl.config.address;
        return false;
    }
    const net::ip::address other = address.is_v4() ? net::ip::address(net::ip::address_v6::loopback())
                                                    : net::ip::address(net::ip::address_v4::loopback());
    const auto inUse = [&](const net::ip::address& where, unsigned port) {
        error->portInUse = true;
        error->message = "port " + std::to_string(port) + " is already in use on " + where.to_string() +
                         " (another idcard serve, or another program); stop that program, or choose another port "
                         "with --port";
        return false;
    };
    // With --port 0 the port is chosen on the address, then held on the
    // other one too: a few tries, should another program have it there.
    for (int attempt = 0;; ++attempt) {
        ec = bindExclusive(impl.acceptor, tcp::endpoint(address, static_cast<unsigned short>(impl.config.port)));
        if (!ec) impl.acceptor.listen(net::socket_base::max_listen_connections, ec);
        if (ec) {
            if (portTaken(ec)) return inUse(address, impl.config.port);
            error->message = "cannot listen on " + impl.config.address + " port " + std::to_string(impl.config.port) +
                             ": " + ec.message();
            return false;
        }
        const unsigned short chosen = impl.acceptor.local_endpoint().port();
        ec = bindExclusive(impl.twin, tcp::endpoint(other, chosen));
        if (!portTaken(ec)) break;  // held, or that loopback does not exist here
        beast::error_code ignored;
        impl.acceptor.close(ignored);
        if (impl.config.port != 0 || attempt == 4) return inUse(other, chosen);
    }
    impl.config.port = impl.acceptor.local_endpoint().port();
    impl.shared.policy.port = impl.config.port;

    if (impl.config.peerOwners) {
        impl.gate.reset(new PeerGate(*impl.config.peerOwners));
        // A connection of the service to itself shows whether the system
        // names connections' owners.
        net::io_context probeIo;
        tcp::socket client(probeIo);
        client.connect(impl.acceptor.local_endpoint(), ec);
        if (!ec) {
            const tcp::endpoint own = client.local_endpoint(ec);
            if (!ec) impl.gate->probe(endpointOf(own), endpointOf(impl.acceptor.local_endpoint()));
        }
        beast::error_code ignored;
        client.close(ignored);
    }
    return true;
}

unsigned HttpServer::port() const { return impl_->config.port; }

bool HttpServer::peerUserCheck() const { return impl_->gate && impl_->gate->works(); }

void HttpServer::run() {
    net::dispatch(impl_->strand, [this] { impl_->accept(); });
    for (int i = 0; i < kIoThreads; ++i) impl_->threads.emplace_back([this] { impl_->io.run(); });
}

void HttpServer::stop() {
    Impl& impl = *impl_;
    if (impl.threads.empty()) return;
    net::dispatch(impl.strand, [&impl] {
        beast::error_code ignored;
        impl.acceptor.close(ignored);
        impl.twin.close(ignored);
        impl.retry.cancel();
    });
    // Subscribers get their close frame; every other connection is closed.
    for (const ConnectionRegistry::Closer& close : impl.shared.registry.closers()) close();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kCloseFrameMs);
    while (impl.shared.registry.subscriberCount() > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    impl.io.stop();
    for (std::thread& thread : impl.threads) thread.join();
    impl.threads.clear();
}

}  // namespace serve
}  // namespace idcard
