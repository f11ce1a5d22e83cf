// health_probe.h - asks a port on this machine's loopback what holds it:
// GET /v1/health, answered within a bound (port_choice.h reads the answer).
#ifndef IDCARD_SERVE_HEALTH_PROBE_H
#define IDCARD_SERVE_HEALTH_PROBE_H

#include <chrono>
#include <string>

#include "port_choice.h"

namespace idcard {
namespace serve {

// `address` is "127.0.0.1" or "::1". No answer within `bound` (nothing
// listens, or a program that does not speak HTTP) is HealthAnswer::Other.
HealthAnswer probeHealth(const std::string& address, unsigned port, std::chrono::milliseconds bound);

}  // namespace serve
}  // namespace idcard

#endif
