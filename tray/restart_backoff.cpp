// restart_backoff.cpp - the doubling wait between starts.
#include "restart_backoff.h"

#include <algorithm>

namespace idcard {
namespace tray {
namespace {

const RestartBackoff::Duration kFirst(1000);
const RestartBackoff::Duration kLongest(60000);
// A service that ran this long was healthy: its end starts the waits afresh.
const RestartBackoff::Duration kHealthy(60000);

}  // namespace

RestartBackoff::Duration RestartBackoff::next(Duration ran) {
    if (ran >= kHealthy || wait_ == Duration(0)) wait_ = kFirst;
    else wait_ = std::min(wait_ * 2, kLongest);
    return wait_;
}

}  // namespace tray
}  // namespace idcard
