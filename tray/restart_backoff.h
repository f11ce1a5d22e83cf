// restart_backoff.h - how long the tray waits before starting a service that
// ended: 1 s after the first end, doubling up to 60 s while the service keeps
// ending soon after its start, and back to 1 s once it ran a minute. Pure.
#ifndef IDCARD_TRAY_RESTART_BACKOFF_H
#define IDCARD_TRAY_RESTART_BACKOFF_H

#include <chrono>

namespace idcard {
namespace tray {

class RestartBackoff {
public:
    using Duration = std::chrono::milliseconds;

    // The service ran for `ran` before it ended: the wait before the next start.
    Duration next(Duration ran);
    // A start asked for by the user: no wait, and the next end starts afresh.
    void reset() { wait_ = Duration(0); }

private:
    Duration wait_{0};
};

}  // namespace tray
}  // namespace idcard

#endif
