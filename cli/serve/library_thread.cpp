// library_thread.cpp - the job hand-over of LibraryThread.
#include "library_thread.h"

namespace idcard {
namespace serve {

LibraryThread::LibraryThread() : thread_([this] { loop(); }) {}

LibraryThread::~LibraryThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void LibraryThread::run(const std::function<void()>& job) { submit(job, true); }

bool LibraryThread::tryRun(const std::function<void()>& job) { return submit(job, false); }

bool LibraryThread::submit(const std::function<void()>& job, bool waitTurn) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (occupied_ && !waitTurn) return false;
    changed_.wait(lock, [this] { return !occupied_; });
    occupied_ = true;
    done_ = false;
    job_ = job;
    changed_.notify_all();
    changed_.wait(lock, [this] { return done_; });
    occupied_ = false;
    changed_.notify_all();
    return true;
}

void LibraryThread::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return static_cast<bool>(job_) || quit_; });
        if (!job_) return;
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A job reports through what it captures; nothing may end this thread.
        }
        lock.lock();
        done_ = true;
        changed_.notify_all();
    }
}

}  // namespace serve
}  // namespace idcard
