// timer_thread.h - one thread that runs small jobs at given times: the
// service's deadlines (a read the reader has not answered in time, a
// subscriber to be told it is subscribed) fire there, whatever the library
// thread is stuck in. A job must not block. Pure (std::thread).
#ifndef IDCARD_SERVE_TIMER_THREAD_H
#define IDCARD_SERVE_TIMER_THREAD_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace idcard {
namespace serve {

class TimerThread {
public:
    using Clock = std::chrono::steady_clock;
    using Job = std::function<void()>;

    TimerThread();
    ~TimerThread();  // stop()
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // Runs `job` at `when` (at once when that has passed), after the jobs
    // due before it.
    void at(Clock::time_point when, Job job);
    // Ends the thread; jobs not yet due are dropped.
    void stop();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Clock::time_point, Job> jobs_;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace serve
}  // namespace idcard

#endif
