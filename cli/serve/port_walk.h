// port_walk.h - the service starts listening on the first port of its range
// that it may take (port_choice.h): a port another user's service or
// another program holds is passed over with a line in the log, one held by
// this user's own service ends the start.
#ifndef IDCARD_SERVE_PORT_WALK_H
#define IDCARD_SERVE_PORT_WALK_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http_server.h"

namespace idcard {
namespace serve {

struct PortWalk {
    std::unique_ptr<HttpServer> server;  // listening, when a port was found
    bool portInUse = false;              // else: exit code 10 (else 1)
    std::string error;                   // then one line
};

// Tries `ports` in order with `config` (its port replaced by each). Every
// server made is given `service` and `onStop`; `log` gets the lines about
// ports passed over (no newline). `portFile` is this user's port file.
PortWalk listenOnFirstFreePort(ReaderService& service, const ServerConfig& config, const std::vector<unsigned>& ports,
                               const std::wstring& portFile, const std::function<void()>& onStop,
                               const std::function<void(const std::string&)>& log);

}  // namespace serve
}  // namespace idcard

#endif
