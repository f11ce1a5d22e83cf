// library_thread.cpp - the job queue of LibraryThread.
#include "library_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace idcard {
namespace serve {

// Shared with the thread, so that a thread left to itself by stop() keeps
// what it uses.
struct LibraryThread::State {
    struct Queued {
        Job job;
        Job then;
    };

    // Guards the queue and the flags below; jobs run with it released.
    std::mutex mutex;
    // Signals both new work to the thread and its end to stop(), hence notify_all() throughout.
    std::condition_variable changed;
    std::deque<Queued> jobs;
    bool running = false;  // a job is being run
    Clock::time_point since;  // ... since then
    bool quit = false;     // no more posts; end when the queue is empty
    bool ended = false;
    std::thread thread;

    static void run(const Job& job) {
        try {
            job();
        } catch (...) {
            // A job reports through what it captures; nothing may end this thread.
        }
    }

    void loop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return !jobs.empty() || quit; });
            // Reached with an empty queue only when quit is set, so jobs queued before stop()
            // still run.
            if (jobs.empty()) break;
            Queued next = std::move(jobs.front());
            jobs.pop_front();
            // Set under the same lock as the removal, so tryPost() cannot find the queue empty and
            // the thread seemingly free in between.
            running = true;
            since = Clock::now();
            lock.unlock();
            run(next.job);
            lock.lock();
            // Cleared before `then` runs, which lets a tryPost() made inside it succeed. That new
            // job starts once `then` has returned.
            running = false;
            if (next.then) {
                lock.unlock();
                run(next.then);
                lock.lock();
            }
        }
        ended = true;
        changed.notify_all();
    }
};

LibraryThread::LibraryThread() : state_(std::make_shared<State>()) {
    // The thread captures its own reference to the state, not `this`, so the state outlives this
    // object if stop() detaches the thread.
    std::shared_ptr<State> state = state_;
    state_->thread = std::thread([state] { state->loop(); });
}

LibraryThread::~LibraryThread() {
    if (state_->thread.joinable()) stop(std::chrono::milliseconds::max());
}

void LibraryThread::post(Job job) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->quit) return;
    state_->jobs.push_back(State::Queued{std::move(job), Job()});
    state_->changed.notify_all();
}

bool LibraryThread::tryPost(Job job, Job then) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // One waiting job is enough to refuse, even if the thread has not picked it up yet.
    if (state_->quit || state_->running || !state_->jobs.empty()) return false;
    state_->jobs.push_back(State::Queued{std::move(job), std::move(then)});
    state_->changed.notify_all();
    return true;
}

LibraryThread::Clock::duration LibraryThread::runningFor(Clock::time_point now) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->running ? now - state_->since : Clock::duration::zero();
}

bool LibraryThread::stop(std::chrono::milliseconds bound) {
    if (!state_->thread.joinable()) return true;
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->quit = true;
    state_->changed.notify_all();
    // The largest duration means no bound and needs a plain wait: wait_for() would add it to the
    // current time and overflow.
    const bool ended = bound == std::chrono::milliseconds::max()
                           ? (state_->changed.wait(lock, [this] { return state_->ended; }), true)
                           : state_->changed.wait_for(lock, bound, [this] { return state_->ended; });
    lock.unlock();
    // `ended` is the last thing the loop sets, so the join is short. Otherwise the stuck thread is
    // detached, since destroying a joinable std::thread would terminate the process.
    if (ended) state_->thread.join();
    else state_->thread.detach();
    return ended;
}

}  // namespace serve
}  // namespace idcard
