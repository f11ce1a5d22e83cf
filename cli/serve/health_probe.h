// health_probe.h - asks a port on this machine's loopback what holds it:
// GET /v1/health, answered within a bound (port_choice.h reads the answer).
#ifndef IDCARD_SERVE_HEALTH_PROBE_H
#define IDCARD_SERVE_HEALTH_PROBE_H

#include <chrono>
#include <string>

#include "port_choice.h"

namespace idcard {
namespace serve {

struct HealthReply {
    bool connected = false;  // something listens on the port
    int status = 0;          // 0: no HTTP answer within the bound
    std::string body;
};

// `address` is "127.0.0.1" or "::1"; classifyHealthAnswer(reply.status,
// reply.body) tells what answered.
HealthReply askHealth(const std::string& address, unsigned port, std::chrono::milliseconds bound);

}  // namespace serve
}  // namespace idcard

#endif
