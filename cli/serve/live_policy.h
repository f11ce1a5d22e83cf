// live_policy.h - the request policy as every connection reads it, while its
// allowed origins may change (settings.ini edited while the service runs).
// Each request judges against one snapshot, taken when its header has
// arrived; a change never touches a snapshot in use. Thread-safe; pure.
#ifndef IDCARD_SERVE_LIVE_POLICY_H
#define IDCARD_SERVE_LIVE_POLICY_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "request_policy.h"

namespace idcard {
namespace serve {

class LivePolicy {
public:
    explicit LivePolicy(Policy initial);

    std::shared_ptr<const Policy> current() const;
    void setPort(unsigned port);
    void setAllowedOrigins(std::vector<std::string> origins);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Policy> policy_;
};

}  // namespace serve
}  // namespace idcard

#endif
