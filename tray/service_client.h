// service_client.h - the tray as a client of its service on 127.0.0.1: one
// HTTP request with a bound on its time, and the /v1/events subscription
// that tells the reader's state as it changes. Both send the user's token
// (no Origin: the tray is a program, not a page).
#ifndef IDCARD_TRAY_SERVICE_CLIENT_H
#define IDCARD_TRAY_SERVICE_CLIENT_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace idcard {
namespace tray {

struct HttpAnswer {
    int status = 0;  // 0: no answer (nothing listens, timed out, not HTTP)
    std::string body;
};

HttpAnswer httpCall(unsigned port, const char* method, const std::string& target, const std::string& token,
                    std::chrono::milliseconds bound);

// One subscription at a time, on the calling thread: run() returns when the
// service closes it, the connection fails, or cancel() is called (from any
// thread). Every message is handed to `onMessage` as text.
class EventsSubscription {
public:
    EventsSubscription();
    ~EventsSubscription();
    EventsSubscription(const EventsSubscription&) = delete;
    EventsSubscription& operator=(const EventsSubscription&) = delete;

    // False when the handshake failed (nothing was subscribed).
    bool run(unsigned port, const std::string& token, const std::function<void(const std::string&)>& onMessage);
    void cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tray
}  // namespace idcard

#endif
