// watcher.cpp - status, subscription, pause, again.
#include "watcher.h"

#include <nlohmann/json.hpp>

#include "serve/token_file.h"

namespace idcard {
namespace tray {

void Watcher::start() { thread_ = std::thread([this] { run(); }); }

void Watcher::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    subscription_.cancel();
    if (thread_.joinable()) thread_.join();
}

bool Watcher::pause(std::chrono::milliseconds length) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_for(lock, length, [this] { return stopping_; });
}

bool Watcher::readStatus(unsigned port, const std::string& token) {
    const HttpAnswer status = httpCall(port, "GET", "/v1/status", token, std::chrono::milliseconds(3000));
    const nlohmann::json body = nlohmann::json::parse(status.body, nullptr, false);
    if (status.status != 200 || !body.is_object() || !body.contains("reader") || !body["reader"].is_object())
        return false;
    const nlohmann::json& reader = body["reader"];
    model_.statusSeen(reader.value("found", false), reader.value("present", false));
    return true;
}

void Watcher::run() {
    using std::chrono::milliseconds;
    while (pause(milliseconds(0))) {
        const unsigned port = model_.port();
        if (port == 0) {
            pause(milliseconds(300));
            continue;
        }
        std::string token, error;
        serve::loadOrCreateToken(serve::defaultTokenPath(), &token, &error);
        if (!readStatus(port, token)) {
            model_.unreachable();
            pause(milliseconds(1000));
            continue;
        }
        bool refused = false;
        const bool subscribed = subscription_.run(port, token, [&](const std::string& text) {
            if (text.find("\"error\"") != std::string::npos) refused = true;
            model_.eventMessage(text);
            // The watch may have found the reader only now: how it is.
            if (text.find("\"subscribed\"") != std::string::npos) readStatus(port, token);
        });
        model_.subscriptionEnded();
        // A watch that cannot run (no reader yet) is asked for again now and
        // then: each try looks for the reader anew.
        pause(milliseconds(!subscribed ? 1000 : refused ? 5000 : 500));
    }
}

}  // namespace tray
}  // namespace idcard
