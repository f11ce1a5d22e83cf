// serve_limits.h - the bounds of the local service: what one request may
// send, how many connections it keeps, how long a connection may take.
#ifndef IDCARD_SERVE_LIMITS_H
#define IDCARD_SERVE_LIMITS_H

#include <cstddef>

namespace idcard {
namespace serve {

const unsigned kDefaultPort = 17600;

const std::size_t kMaxHeaderBytes = 8192;  // request line and headers; more: 431
const std::size_t kMaxHeaderFields = 48;   // more: 431
const std::size_t kMaxBodyBytes = 4096;    // no endpoint takes a body; more: 413
const int kMaxHttpConnections = 1024;      // more: the longest waiting one is closed (or waited for)
const int kMaxSubscribers = 256;           // /v1/events WebSockets; more: 503
const int kMaxUnsentPerProcess = 64;       // one program's connections without a whole request yet
const int kProbationMs = 250;              // a connection this young is never closed for another
const int kHeaderSeconds = 2;              // a new connection's request headers (and a body) must arrive in this
const int kIdleSeconds = 15;               // an HTTP connection waiting for its next request
const int kEventIdleSeconds = 60;          // a WebSocket that answers no ping
const std::size_t kMaxEventMessageBytes = 1024;  // what a client may send on /v1/events
const std::size_t kMaxQueuedEvents = 16;   // a client this far behind is closed
const int kIoThreads = 4;                  // no io thread ever waits for the library
const int kAcceptsUnderWay = 4;            // accepts posted at once, so that a burst of connections is taken fast
const int kCloseFrameMs = 300;             // at stop, the time subscribers get for the close handshake

}  // namespace serve
}  // namespace idcard

#endif
