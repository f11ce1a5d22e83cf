// timer_thread.cpp - the jobs of TimerThread in the order of their times.
#include "timer_thread.h"

#include <utility>

namespace idcard {
namespace serve {

TimerThread::TimerThread() : thread_([this] { loop(); }) {}

TimerThread::~TimerThread() { stop(); }

void TimerThread::at(Clock::time_point when, Job job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quit_) return;
    jobs_.emplace(when, std::move(job));
    changed_.notify_all();
}

void TimerThread::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        jobs_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TimerThread::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (jobs_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const auto first = jobs_.begin();
        if (Clock::now() < first->first) {
            // A copy: the job's entry may be gone while this waits.
            const Clock::time_point when = first->first;
            changed_.wait_until(lock, when);
            continue;
        }
        Job job = std::move(first->second);
        jobs_.erase(first);
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A job reports through what it captures; nothing may end this thread.
        }
        lock.lock();
    }
}

}  // namespace serve
}  // namespace idcard
