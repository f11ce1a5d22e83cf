// http_server.cpp - the service's server: one io_context run by kIoThreads
// threads, the listener (listener.h) and the state every session shares;
// stop() closes the listener, sends subscribers their close frame, closes
// every other connection and joins the threads.
#include "http_server.h"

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
    limits.grace = std::chrono::milliseconds(kEvictGraceMs);
    return limits;
}

}  // namespace

struct HttpServer::Impl {
    Impl(ReaderService& service, ServerConfig config, std::function<void()> onStop)
        : config(std::move(config)),
          shared{service, this->config.policy, std::move(onStop), ConnectionRegistry(connectionLimits()),
                 RequestLog([](const std::string& line) { writeErr(line); })},
          listener(io, shared) {}

    ServerConfig config;
    Shared shared;
    net::io_context io{kIoThreads};
    Listener listener;
    net::steady_timer logTimer{io};
    std::vector<std::thread> threads;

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

HttpServer::~HttpServer() { stop(); }

bool HttpServer::listen(ListenError* error) {
    if (!impl_->listener.listen(impl_->config, error)) return false;
    impl_->shared.policy.port = impl_->config.port;
    return true;
}

unsigned HttpServer::port() const { return impl_->config.port; }

bool HttpServer::peerUserCheck() const { return impl_->listener.peerUserCheck(); }

void HttpServer::run() {
    impl_->listener.run();
    impl_->flushLogEverySecond();
    for (int i = 0; i < kIoThreads; ++i) impl_->threads.emplace_back([this] { impl_->io.run(); });
}

void HttpServer::stop() {
    Impl& impl = *impl_;
    if (impl.threads.empty()) return;
    impl.listener.close();
    net::post(impl.io, [&impl] { impl.logTimer.cancel(); });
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
