// http_session.cpp - reading, judging and routing the requests of one HTTP
// connection.
#include "http_session.h"

#include <utility>

#include "bridge_files.h"
#include "http_answers.h"
#include "settings_route.h"
#include "security.h"
#include "serve_limits.h"
#include "websocket_session.h"

namespace idcard {
namespace serve {
namespace {

// Not one of Beast's known fields, so it is looked up by this name where the other headers use an
// http::field value.
const char kOpenerHeader[] = "Idcard-Opener";

// Gives the first matching header's value. An absent header and an empty one both come back as an
// empty string, so where the difference matters factsOf() records presence separately, as with
// hasOrigin.
std::string headerValue(const Request& request, http::field field) {
    const auto it = request.find(field);
    return it == request.end() ? std::string() : std::string(it->value());
}

int headerCount(const Request& request, http::field field) { return static_cast<int>(request.count(field)); }

// The answer to a browser's preflight from an allowed origin, with Private
// Network Access's header when the browser asks for it.
Response preflightResponse(const Request& request, const std::string& origin) {
    Response response{http::status::no_content, request.version()};
    addCors(response, origin);
    response.set(http::field::access_control_allow_methods, "GET, POST");
    response.set(http::field::access_control_allow_headers, "Authorization, Content-Type");
    response.set(http::field::access_control_max_age, "600");
    // The value is compared without regard to case, so "True" counts as well.
    if (beast::iequals(request["Access-Control-Request-Private-Network"], "true"))
        response.set("Access-Control-Allow-Private-Network", "true");
    response.set(http::field::cache_control, "no-store");
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    return response;
}

// Copies what the judge and the log need into strings of its own, so that the facts outlive the
// parser's message, which route() moves away. The counts stand beside the values because a value
// shows just the first of several headers with the same name: two Host headers give one host and a
// hostCount of 2.
RequestFacts factsOf(const Request& request) {
    RequestFacts facts;
    facts.method = std::string(request.method_string());
    facts.target = std::string(request.target());
    facts.host = headerValue(request, http::field::host);
    facts.hasOrigin = request.find(http::field::origin) != request.end();
    facts.origin = headerValue(request, http::field::origin);
    facts.authorization = headerValue(request, http::field::authorization);
    facts.opener = std::string(request[kOpenerHeader]);
    facts.openerCount = static_cast<int>(request.count(kOpenerHeader));
    facts.websocketUpgrade = websocket::is_upgrade(request);
    facts.hostCount = headerCount(request, http::field::host);
    facts.originCount = headerCount(request, http::field::origin);
    facts.authorizationCount = headerCount(request, http::field::authorization);
    // The header may come as several fields; each one's value is kept, in the order they arrived.
    for (auto range = request.equal_range(http::field::transfer_encoding); range.first != range.second; ++range.first)
        facts.transferEncodings.emplace_back(range.first->value());
    facts.hasContentLength = request.find(http::field::content_length) != request.end();
    return facts;
}

}  // namespace

HttpSession::HttpSession(tcp::socket&& socket, Shared& shared) : stream_(std::move(socket)), shared_(shared) {}

HttpSession::~HttpSession() {
    // live_ is 0 once closeConnection() or the hand-over to a WebSocket session has removed the
    // entry, so it is not removed twice.
    if (live_) shared_.live.remove(live_);
}

bool HttpSession::goLive() {
    // closer() calls weak_from_this(), so a shared_ptr must own the session by now; this could not
    // be done in the constructor.
    live_ = shared_.live.add(closer());
    if (live_) return true;
    closeConnection();
    return false;
}

// The closer holds the session weakly, so being registered does not keep a finished connection
// alive. It posts to the strand because it may be called from any thread, while closeConnection()
// touches state that the handlers use without a lock.
ConnectionRegistry::Closer HttpSession::closer() {
    std::weak_ptr<HttpSession> weak = weak_from_this();
    auto executor = stream_.get_executor();
    return [weak, executor] {
        net::post(executor, [weak] {
            if (auto self = weak.lock()) self->closeConnection();
        });
    };
}

void HttpSession::start(Place place) {
    place_ = std::move(place);
    // Joining comes before the first read, so that a stopping service can find and close this
    // connection while it waits for a header.
    if (!goLive()) return;
    net::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::readHeader, shared_from_this()));
}

void HttpSession::judged(Admission admission) {
    // The captured pointer keeps the session alive until the judgement is handled. On the strand
    // it cannot overlap onHeader(), and either of the two may come first: peerKnown_ and
    // headerParked_ sort out the order.
    net::post(stream_.get_executor(), [self = shared_from_this(), admission] { self->onJudged(admission); });
}

void HttpSession::onJudged(Admission admission) {
    if (finished_ || handedOver_) return;
    peerKnown_ = true;
    if (admission.refused) {
        // Another user's program: refused at once, whatever it sends.
        if (headerParked_ && !parked_) facts_ = factsOf(parser_->get());
        else facts_.method = facts_.target = "-";
        // Set before the answer is written: when no header was parked its read is still under way,
        // and onHeader() must drop the result instead of starting a second answer.
        finished_ = true;
        // Another user's page may read this refusal, to look for its own
        // user's service on the next port.
        Response response = errorResponse(403, "other_user", "this service answers programs of its own user only", 11,
                                          false);
        // Just one Origin header is echoed. With none, with several, or with no header read yet,
        // the refusal carries no CORS headers.
        if (facts_.originCount == 1) {
            const std::string origin = echoableOrigin(facts_.origin);
            if (!origin.empty()) addCors(response, origin);
        }
        return answer(std::move(response), "other_user", true);
    }
    // The peer's process is known only now, so this check comes after the place was given. On
    // refusal a parked header is left unhandled.
    if (!shared_.registry.identify(place_.id(), admission.pid))
        return refuse(503, "too_many_connections", "too many connections from this program; try again");
    if (headerParked_) {
        headerParked_ = false;
        // Takes up the parked result where onHeader() left it. It may be a read error, which
        // handleHeader() passes to readFailed(). If nothing was parked, onHeader() will go
        // straight on, as peerKnown_ is now set.
        handleHeader(parked_);
    }
}

// Used in place of start(): the session has no place and reads nothing, it just writes the refusal
// on its own strand and closes.
void HttpSession::refuseCrowded() {
    if (!goLive()) return;
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
        self->refuse(503, "too_many_connections", "too many connections; try again");
    });
}

void HttpSession::readHeader() {
    // A Beast parser takes a single message, so each request gets a new one. buffer_ is kept, as
    // it may already hold the first bytes of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    parser_->body_limit(kMaxBodyBytes);
    // Marks the place as idle between requests; handleHeader() marks it busy again. A connection
    // that has not been served yet is not reported as waiting.
    if (served_) shared_.registry.waiting(place_.id(), Clock::now());
    // A new connection sends its request at once; one that has been
    // served may wait a while for the next.
    stream_.expires_after(std::chrono::seconds(served_ ? kIdleSeconds : kHeaderSeconds));
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&HttpSession::onHeader, shared_from_this()));
}

// Common outcomes of reading a header or a body; true when handled.
bool HttpSession::readFailed(beast::error_code ec) {
    if (!ec) return false;
    // The order of these tests matters: the size limits and the ended stream belong to the same
    // error category as the parse errors that get a 400 below, so they must be picked out first. A
    // peer that closed, between requests or in the middle of one, gets no answer.
    if (ec == http::error::header_limit) refuse(431, "headers_too_large", "the request's headers are too large");
    else if (ec == http::error::body_limit) refuse(413, "too_large", "the request's body is too large");
    else if (ec == http::error::end_of_stream || ec == http::error::partial_message) closeConnection();
    else if (ec.category() == http::make_error_code(http::error::bad_target).category())
        refuse(400, "bad_request", "the request is not valid HTTP/1.1");
    else closeConnection();  // timeout, reset, stop
    return true;
}

void HttpSession::onHeader(beast::error_code ec, std::size_t) {
    if (finished_) return;
    // Timing starts when the header is in, so the logged time leaves out the wait for the client
    // to send it but includes any wait for the judgement and for the body.
    began_ = Clock::now();
    if (!peerKnown_) {
        // No other read starts while a header is parked, so parser_ keeps it unchanged until
        // onJudged().
        headerParked_ = true;
        parked_ = ec;
        return;
    }
    handleHeader(ec);
}

void HttpSession::handleHeader(beast::error_code ec) {
    if (readFailed(ec)) return;
    shared_.registry.busy(place_.id());
    const Request& request = parser_->get();
    facts_ = factsOf(request);
    std::size_t fields = 0;
    for (auto it = request.begin(); it != request.end(); ++it) ++fields;
    if (fields > kMaxHeaderFields) return refuse(431, "headers_too_large", "the request has too many headers");

    // The policy is fetched for each request, so replaced origins take effect on connections that
    // are already open.
    verdict_ = judgeRequest(facts_, *shared_.policy.current());
    // Status 0 lets the request through. A bodiless GET refused with 403 can keep its connection;
    // a POST whose body is still unread cannot, since those bytes would be taken for the next
    // request.
    if (verdict_.status != 0) {
        // The body, if any, is not read, and a request that cannot be
        // framed for sure leaves the rest of the stream unknown: the
        // connection closes after the answer.
        Response response = errorResponse(verdict_.status, verdict_.code, verdict_.message, request.version(),
                                          request.keep_alive() && parser_->is_done() && verdict_.status != 400);
        if (verdict_.cors) addCors(response, verdict_.corsOrigin);
        return answer(std::move(response), verdict_.code, true);
    }
    if (parser_->is_done()) return route();
    // The body gets a full time limit of its own, not what the header left over.
    stream_.expires_after(std::chrono::seconds(kHeaderSeconds));
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::onBody, shared_from_this()));
}

void HttpSession::onBody(beast::error_code ec, std::size_t) {
    if (finished_) return;
    if (readFailed(ec)) return;
    route();
}

void HttpSession::route() {
    // Moves the message out, so parser_ must not be used again until readHeader() replaces it.
    // request_ stays in place for answers that come later, as a read's does.
    request_ = parser_->release();
    switch (verdict_.route) {
    case Route::Preflight:
        return answer(preflightResponse(request_, verdict_.corsOrigin), std::string(), false);
    case Route::BridgeFile:
        // The result is used directly, so the judge may choose this route just for paths that
        // findBridgeFile() knows.
        return answer(bridgeFileResponse(*findBridgeFile(targetPath(facts_.target)), facts_.host, request_.version(),
                                         request_.keep_alive()),
                      std::string(), false);
    case Route::Events: {
        // The WebSocket session does not exist yet when its place is
        // taken; its closer finds it through this cell (on this strand).
        auto cell = std::make_shared<std::weak_ptr<WebSocketSession>>();
        auto executor = stream_.get_executor();
        // route() runs on the strand, so a closer posted there cannot run before route() has
        // returned, and by then the cell is filled.
        const bool placed = shared_.registry.subscribe(place_.id(), [cell, executor] {
            net::post(executor, [cell] {
                if (auto events = cell->lock()) events->goAway();
            });
        });
        if (!placed) {
            Response response = errorResponse(503, "too_many_subscribers", "too many subscribers; try again",
                                              request_.version(), false);
            if (verdict_.cors) addCors(response, verdict_.corsOrigin);
            return answer(std::move(response), "too_many_subscribers", true);
        }
        // The upgrade does not pass through answer(), so it is logged here.
        noteRequest(101, std::string(), false);
        // The socket goes to the WebSocket session, which is live in its own right.
        shared_.live.remove(live_);
        live_ = 0;
        // From here stream_ and place_ are moved from. A closer posted earlier may still call
        // closeConnection(), which this flag turns into a no-op.
        handedOver_ = true;
        auto events = std::make_shared<WebSocketSession>(std::move(stream_), shared_, std::move(place_));
        *cell = events;
        events->start(std::move(request_));
        return;
    }
    case Route::Stop: {
        // The stop is signalled when the write ends, so that the client can get its answer before
        // the service goes down.
        stopAfterWrite_ = true;
        Response response = jsonResponse(200, "{\"stopping\":true}", request_.version(), false);
        if (verdict_.cors) addCors(response, verdict_.corsOrigin);
        return answer(std::move(response), std::string(), false);
    }
    case Route::Read: {
        auto executor = stream_.get_executor();
        // The reply is posted back to the strand, and the captured pointer keeps the session alive
        // until then. No header is read meanwhile, so a connection has one request in hand at a
        // time.
        return shared_.service.read([self = shared_from_this(), executor](Reply reply) {
            net::post(executor, [self, reply = std::move(reply)]() mutable { self->answerReply(std::move(reply)); });
        });
    }
    case Route::Health:
        return answerReply(shared_.service.health());
    case Route::Settings:
        return answer(settingsResponse(request_, shared_.settings), std::string(), false);
    default:
        return answerReply(shared_.service.status());
    }
}

// Serves both the immediate replies and the posted one of a read. request_ and verdict_ still
// belong to the request being answered, because the next header is read after the write completes.
void HttpSession::answerReply(Reply reply) {
    Response response = jsonResponse(reply.status, std::move(reply.body), request_.version(), request_.keep_alive());
    if (verdict_.cors) addCors(response, verdict_.corsOrigin);
    answer(std::move(response), reply.code, false);
}

// A request that cannot be read on: the answer, then the connection closes.
void HttpSession::refuse(int status, const char* code, const char* message) {
    finished_ = true;
    // On a kept-alive connection facts_ would still describe the previous request, and the log
    // would blame that one for this failure.
    facts_ = RequestFacts();
    facts_.method = "-";
    facts_.target = "-";
    answer(errorResponse(status, code, message, 11, false), code, true);
}

void HttpSession::noteRequest(int status, const std::string& code, bool refused) {
    RequestNote note;
    note.method = facts_.method;
    note.target = facts_.target;
    note.status = status;
    note.code = code;
    note.refused = refused;
    note.hasOrigin = facts_.hasOrigin;
    note.origin = facts_.origin;
    note.bridgeFor = verdict_.bridgeFor;
    const Clock::time_point now = Clock::now();
    // Whole milliseconds, rounded down: 1.9 ms is logged as 1.
    note.ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - began_).count();
    shared_.log.note(note, now);
}

void HttpSession::answer(Response response, const std::string& code, bool refused) {
    // Logged before the write starts, so the time is that of preparing the answer, not of sending
    // it, and a failed write is still logged.
    noteRequest(response.result_int(), code, refused);
    write(std::make_shared<Response>(std::move(response)));
}

void HttpSession::write(const std::shared_ptr<Response>& response) {
    stream_.expires_after(std::chrono::seconds(kIdleSeconds));
    // The write uses the message until it completes, so the handler holds the response as well as
    // the session.
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                          // Done before looking at the error: a stop takes effect even if the
                          // client went away without reading the answer.
                          if (self->stopAfterWrite_) self->shared_.onStop();
                          if (ec || !response->keep_alive()) return self->closeConnection();
                          self->served_ = true;
                          self->readHeader();
                      });
}

// May run more than once: closing ends a pending read or write with an error, whose handler can
// come back here. Errors of the shutdown are ignored, as the peer may already be gone.
void HttpSession::closeConnection() {
    if (handedOver_) return;  // the WebSocket session has the socket now
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
    if (live_) shared_.live.remove(std::exchange(live_, 0));
}

}  // namespace serve
}  // namespace idcard
