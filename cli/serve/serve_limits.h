// serve_limits.h - the bounds of the local service: what one request may
// send, how many connections it keeps, how long an idle one may stay.
#ifndef IDCARD_SERVE_LIMITS_H
#define IDCARD_SERVE_LIMITS_H

#include <cstddef>

namespace idcard {
namespace serve {

const unsigned kDefaultPort = 17600;

const std::size_t kMaxHeaderBytes = 8192;  // request line and headers; more: 431
const std::size_t kMaxHeaderFields = 48;   // more: 431
const std::size_t kMaxBodyBytes = 4096;    // no endpoint takes a body; more: 413
const int kMaxConnections = 64;            // HTTP and WebSocket together; more: 503 and close
const int kIdleSeconds = 15;               // an HTTP connection waiting for its next request
const int kEventIdleSeconds = 60;          // a WebSocket that answers no ping
const std::size_t kMaxEventMessageBytes = 1024;  // what a client may send on /v1/events
const std::size_t kMaxQueuedEvents = 16;   // a client this far behind is closed
const int kIoThreads = 4;                  // a read holds one while the reader works

}  // namespace serve
}  // namespace idcard

#endif
