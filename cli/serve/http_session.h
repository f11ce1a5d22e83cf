// http_session.h - one HTTP connection: reads each request within its time
// and size bounds, has request_policy.h judge it, routes it (status, read,
// stop, preflight) and becomes a WebSocket session on /v1/events. Each
// connection runs on its own strand; a read is handed to the reader service
// and its answer posted back to that strand, so no handler waits for the
// library.
#ifndef IDCARD_SERVE_HTTP_SESSION_H
#define IDCARD_SERVE_HTTP_SESSION_H

#include <memory>
#include <optional>

#include "session_shared.h"

namespace idcard {
namespace serve {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    // `otherUser`: the peer-user check refused the connection's owner; every
    // request is then answered 403.
    HttpSession(tcp::socket&& socket, Shared& shared, bool otherUser);
    ~HttpSession();

    // Closes the connection, from any thread.
    ConnectionRegistry::Closer closer();
    void start(Place place);
    // Every place is taken: a short 503, then closed.
    void refuseCrowded();

private:
    // Joins the live connections; false (and closed) when the service ends.
    bool goLive();
    void readHeader();
    bool readFailed(beast::error_code ec);
    void onHeader(beast::error_code ec, std::size_t);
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
    const bool otherUser_;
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
};

}  // namespace serve
}  // namespace idcard

#endif
