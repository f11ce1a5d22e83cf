// http_server.cpp - the service's server: one io_context run by kIoThreads
// threads, the listener (listener.h) and the state every session shares;
// stop() closes the listener, sends subscribers their close frame, closes
// every other connection, then every socket, and joins the threads.
#include "http_server.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "console_out.h"
#include "listener.h"
#include "serve_limits.h"
#include "session_shared.h"

namespace idcard {
namespace serve {
namespace {

ConnectionLimits connectionLimits() {
    ConnectionLimits limits;
    limits.http = kMaxHttpConnections;
    limits.subscribers = kMaxSubscribers;
    limits.unsentPerProcess = kMaxUnsentPerProcess;
    limits.probation = std::chrono::milliseconds(kProbationMs);
    return limits;
}

}  // namespace

struct HttpServer::Impl {
    Impl(ReaderService& service, ServerConfig config, std::function<void()> onStop)
        : config(std::move(config)),
          shared{service,
                 LivePolicy(this->config.policy),
                 std::move(onStop),
                 ConnectionRegistry(connectionLimits()),
                 RequestLog([](const std::string& line) { writeErr(line); }),
                 LiveConnections()},
          listener(io, shared) {}

    ServerConfig config;
    Shared shared;
    net::io_context io{kIoThreads};
    Listener listener;
    net::steady_timer logTimer{io};
    std::vector<std::thread> threads;
    std::mutex threadsMutex;
    std::condition_variable threadEnded;
    int threadsRunning = 0;
    bool abandoned = false;  // stop() gave up: nothing may be freed

    // The request log's counts are written once a second, requests or not.
    void flushLogEverySecond() {
        logTimer.expires_after(std::chrono::seconds(1));
        logTimer.async_wait([this](beast::error_code ec) {
            if (ec) return;
            shared.log.flush(Clock::now());
            flushLogEverySecond();
        });
    }
};

HttpServer::HttpServer(ReaderService& service, ServerConfig config, std::function<void()> onStop)
    : impl_(new Impl(service, std::move(config), std::move(onStop))) {}

HttpServer::~HttpServer() {
    if (!stop()) impl_.release();  // still in use by what did not end; the process ends soon
}

bool HttpServer::listen(ListenError* error) {
    if (!impl_->listener.listen(impl_->config, error)) return false;
    impl_->shared.policy.setPort(impl_->config.port);
    return true;
}

unsigned HttpServer::port() const { return impl_->config.port; }

void HttpServer::setSettingsPage(SettingsPage* page) { impl_->shared.settings = page; }

void HttpServer::setAllowedOrigins(std::vector<std::string> origins) {
    impl_->shared.policy.setAllowedOrigins(std::move(origins));
}

bool HttpServer::peerUserCheck() const { return impl_->listener.peerUserCheck(); }

void HttpServer::run() {
    impl_->listener.run();
    impl_->flushLogEverySecond();
    Impl* impl = impl_.get();
    impl->threadsRunning = kIoThreads;
    for (int i = 0; i < kIoThreads; ++i)
        impl->threads.emplace_back([impl] {
            impl->io.run();
            std::lock_guard<std::mutex> lock(impl->threadsMutex);
            --impl->threadsRunning;
            impl->threadEnded.notify_all();
        });
}

bool HttpServer::stop(std::chrono::milliseconds bound) {
    Impl& impl = *impl_;
    if (impl.abandoned) return false;
    if (impl.threads.empty()) return true;
    const Clock::time_point deadline = Clock::now() + bound;
    impl.listener.close();
    net::post(impl.io, [&impl] { impl.logTimer.cancel(); });
    // Subscribers get their close frame; every other connection is closed.
    for (const ConnectionRegistry::Closer& close : impl.shared.registry.closers()) close();
    const Clock::time_point frames = std::min(deadline, Clock::now() + std::chrono::milliseconds(kCloseFrameMs));
    while (impl.shared.registry.subscriberCount() > 0 && Clock::now() < frames)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Then every socket, a close handshake under way or not (a subscriber
    // that stopped reading never finishes one).
    impl.shared.live.closeAll();
    const bool drained = impl.shared.live.waitEmpty(deadline);
    impl.io.stop();
    std::unique_lock<std::mutex> lock(impl.threadsMutex);
    const bool ended = impl.threadEnded.wait_until(lock, deadline + std::chrono::milliseconds(500),
                                                   [&impl] { return impl.threadsRunning == 0; });
    lock.unlock();
    if (!drained || !ended) {
        for (std::thread& thread : impl.threads) thread.detach();
        impl.threads.clear();
        impl.abandoned = true;
        return false;
    }
    for (std::thread& thread : impl.threads) thread.join();
    impl.threads.clear();
    return true;
}

}  // namespace serve
}  // namespace idcard
