// watcher.h - follows the reader's state through the service: its status
// answer, then a /v1/events subscription for as long as it lasts; again
// after a pause when it ends or the service does not answer. Everything it
// learns goes to the DeskModel.
#ifndef IDCARD_TRAY_WATCHER_H
#define IDCARD_TRAY_WATCHER_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "desk_model.h"
#include "service_client.h"

namespace idcard {
namespace tray {

class Watcher {
public:
    explicit Watcher(DeskModel& model) : model_(model) {}
    ~Watcher() { stop(); }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    void start();
    void stop();

private:
    void run();
    // /v1/status's reader to the model; false when it does not answer.
    bool readStatus(unsigned port, const std::string& token);
    bool pause(std::chrono::milliseconds length);  // false when stopping

    DeskModel& model_;
    EventsSubscription subscription_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tray
}  // namespace idcard

#endif
