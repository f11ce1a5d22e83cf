// http_session.h - one HTTP connection: reads each request within its time
// and size bounds, waits for the peer-user check's judgement of its peer
// (a peer of another user gets 403 at once, whatever it sends), has
// request_policy.h judge each request, routes it (status, read, stop,
// preflight, health, settings, the bridge page's files) and becomes a
// WebSocket session on /v1/events. Each connection runs on its own strand;
// a read is handed to the reader service and its answer posted back to that
// strand, so no handler waits for the library.
#ifndef IDCARD_SERVE_HTTP_SESSION_H
#define IDCARD_SERVE_HTTP_SESSION_H

#include <memory>
#include <optional>

#include "peer_gate.h"
#include "session_shared.h"

namespace idcard {
namespace serve {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, Shared& shared);
    ~HttpSession();

    // Closes the connection, from any thread.
    ConnectionRegistry::Closer closer();
    void start(Place place);
    // The peer-user check's judgement of the connection's peer, from any
    // thread; no request is answered before it.
    void judged(Admission admission);
    // Every place is taken: a short 503, then closed.
    void refuseCrowded();

private:
    // Joins the live connections; false (and closed) when the service ends.
    bool goLive();
    void readHeader();
    bool readFailed(beast::error_code ec);
    void onHeader(beast::error_code ec, std::size_t);
    void onJudged(Admission admission);
    void handleHeader(beast::error_code ec);
    void onBody(beast::error_code ec, std::size_t);
    void route();
    void answerReply(Reply reply);
    void refuse(int status, const char* code, const char* message);
    // Logs the request (a refusal by the rules, or an answer with `code`)
    // and writes its answer.
    void answer(Response response, const std::string& code, bool refused);
    void noteRequest(int status, const std::string& code, bool refused);
    void write(const std::shared_ptr<Response>& response);
    void closeConnection();

    beast::tcp_stream stream_;
    Shared& shared_;
    Place place_;
    int live_ = 0;  // its id among the live connections while it holds the socket
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Request request_;
    RequestFacts facts_;
    Verdict verdict_;
    Clock::time_point began_ = Clock::now();
    bool served_ = false;
    bool stopAfterWrite_ = false;
    bool handedOver_ = false;  // the stream went to a WebSocket session
    bool peerKnown_ = false;   // the peer-user check has judged the peer
    bool headerParked_ = false;  // a header (or a read error) waits for that judgement
    beast::error_code parked_;
    bool finished_ = false;    // the last answer is being written; reads are over
};

}  // namespace serve
}  // namespace idcard

#endif
