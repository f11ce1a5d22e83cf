// live_policy.cpp - a policy replaced whole under a lock.
#include "live_policy.h"

#include <utility>

namespace idcard {
namespace serve {

// Holds the policy as an immutable shared snapshot: a reader takes the pointer under the lock, and
// a setter copies the policy, changes the copy and swaps the pointer.
LivePolicy::LivePolicy(Policy initial) : policy_(std::make_shared<const Policy>(std::move(initial))) {}

std::shared_ptr<const Policy> LivePolicy::current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return policy_;
}

void LivePolicy::setPort(unsigned port) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = std::make_shared<Policy>(*policy_);
    next->port = port;
    policy_ = std::move(next);
}

void LivePolicy::setAllowedOrigins(std::vector<std::string> origins) {
    // Held from the copy to the swap, so that a concurrent setPort() is not lost.
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = std::make_shared<Policy>(*policy_);
    next->allowedOrigins = std::move(origins);
    policy_ = std::move(next);
}

}  // namespace serve
}  // namespace idcard
