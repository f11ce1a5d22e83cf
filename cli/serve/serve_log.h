// serve_log.h - the service's request log, which no caller can flood or fill
// with secrets. Each request gives one line: method, path (never the query),
// status, origin, duration and a short reason (the error code). Every value
// that comes from the request is cut to a short, sanitised prefix, and
// token-shaped runs in it are hidden; nothing of Authorization is ever
// given to it. A request's kind is its method, endpoint, status and code.
// Within a second only the first request of each kind gets its line, and no
// more than a few lines in all; the others are counted and written once the
// second is over, in at most two lines (refused by the service's rules, and
// answered), naming the commonest kinds:
//   serve: 5021 more refused in 1 s (GET /v1/status 401 token_required 5000, GET /v1/events 403 forbidden_origin 21)
//   serve: 12 more answered in 1 s (GET /v1/status 200 12)
// Pure (std only); thread-safe.
#ifndef IDCARD_SERVE_SERVE_LOG_H
#define IDCARD_SERVE_SERVE_LOG_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace idcard {
namespace serve {

// `text` as the log may show it: runs of 16 or more letters, digits and
// "+/=_-" that hold a digit or are hex digits only become "[hidden]" (a
// token never shows, not even in part); bytes outside printable ASCII, and
// the backslash, become \xHH; past `max` characters the rest is cut, with
// "...(N bytes)" giving the value's whole size.
std::string logSafe(const std::string& text, std::size_t max);

// What the log is told of one request.
struct RequestNote {
    std::string method;  // as sent
    std::string target;  // as sent
    int status = 0;
    std::string code;     // the error code of the answer, "" when none
    bool refused = false;  // refused by the service's rules, not answered by the reader
    bool hasOrigin = false;
    std::string origin;   // as sent
    std::string bridgeFor;  // the origin a request of the bridge page serves, "" when none
    long long ms = 0;     // from the request's arrival to its answer
};

struct LogBudget {
    std::chrono::milliseconds window{1000};
    int linesPerWindow = 5;  // request lines in all kinds; the first of each kind only
};

class RequestLog {
public:
    using Clock = std::chrono::steady_clock;
    using Write = std::function<void(const std::string& line)>;

    explicit RequestLog(Write write, LogBudget budget = LogBudget());

    // Writes the request's line, or counts it when its kind had its line in
    // this window or the window's lines are spent.
    void note(const RequestNote& request, Clock::time_point now);
    // Writes the counts of a window that has ended; call it about once a
    // window, so that a count does not wait for the next request.
    void flush(Clock::time_point now);

private:
    void closeWindowLocked(Clock::time_point now, std::string* out);

    std::mutex mutex_;
    const Write write_;
    const LogBudget budget_;
    bool open_ = false;  // a window has begun
    Clock::time_point windowStart_;
    int lines_ = 0;
    std::set<std::string> written_;  // kinds that had their line in this window
    std::map<std::string, long long> refused_;  // kind -> requests counted, not written
    std::map<std::string, long long> answered_;
};

}  // namespace serve
}  // namespace idcard

#endif
