// port_walk.cpp - listen, and when the port is taken, ask who holds it.
#include "port_walk.h"

#include <chrono>

#include "health_probe.h"
#include "port_file.h"
#include "text_win.h"

namespace idcard {
namespace serve {
namespace {

// A service answers its health at once; a program that accepts and says
// nothing is not waited for long.
const std::chrono::milliseconds kProbeBound(1500);

}  // namespace

// Returns at the first port that listens, at an error other than a taken port, or at this user's
// own service; other holders only move the loop on. `ports` must not be empty, since the closing
// message reads its front and back.
PortWalk listenOnFirstFreePort(ReaderService& service, const ServerConfig& config, const std::vector<unsigned>& ports,
                               const std::wstring& portFile, const std::function<void()>& onStop,
                               const std::function<void(const std::string&)>& log) {
    PortWalk walk;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        ServerConfig attempt = config;
        attempt.port = ports[i];
        // Each port gets a new server with its own copy of the config; one that failed to listen
        // is destroyed before the next is made.
        auto server = std::make_unique<HttpServer>(service, attempt, onStop);
        ListenError error;
        if (server->listen(&error)) {
            walk.server = std::move(server);
            return walk;
        }
        walk.portInUse = error.portInUse;
        walk.error = error.message;
        // With a single port there is nothing to move on to, so the listen error is reported
        // without asking who holds it.
        if (!error.portInUse || ports.size() == 1) return walk;

        unsigned named = 0;
        // The file must name this very port: if it says 17601 while 17600 is taken, `ours` is
        // false for 17600.
        const bool ours = readPortFile(portFile, &named) && named == ports[i];
        const HealthReply reply = askHealth(config.address, ports[i], kProbeBound);
        const PortHolder holder = portHolder(classifyHealthAnswer(reply.status, reply.body), ours);
        if (holder == PortHolder::ThisUser) {
            walk.error = "idcard serve already runs for this user on port " + std::to_string(ports[i]) + " (as " +
                         wideToUtf8(portFile) + " says); stop it first, or give another port with --port";
            return walk;
        }
        if (i + 1 < ports.size()) log(heldByText(ports[i], holder) + "; trying " + std::to_string(ports[i + 1]));
        else log(heldByText(ports[i], holder));
    }
    // Reached only when every port was in use, so portInUse is still true from the last attempt
    // and this text replaces that port's own error.
    walk.error = "ports " + std::to_string(ports.front()) + " to " + std::to_string(ports.back()) +
                 " are all in use on this machine (other users' services or other programs); free one, or give "
                 "another port with --port";
    return walk;
}

}  // namespace serve
}  // namespace idcard
