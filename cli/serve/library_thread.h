// library_thread.h - one thread that makes every recogn.dll call the guide
// allows from one thread only (Init, Deinit, Discern, Stop, Read), one job at
// a time. Callers never wait for it: a job is posted, and reports its end
// through what it captures. With tryPost a caller is told at once that
// another job is running or waiting; its `then` runs once the thread is
// free again, so a caller told of the job's end never finds the thread
// still taken by it. Pure (std::thread).
#ifndef IDCARD_SERVE_LIBRARY_THREAD_H
#define IDCARD_SERVE_LIBRARY_THREAD_H

#include <chrono>
#include <functional>
#include <memory>

namespace idcard {
namespace serve {

class LibraryThread {
public:
    using Job = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    LibraryThread();
    ~LibraryThread();  // stop() without a bound, unless stop() gave up before
    LibraryThread(const LibraryThread&) = delete;
    LibraryThread& operator=(const LibraryThread&) = delete;

    // Queues `job`; jobs run in the order posted.
    void post(Job job);
    // Queues `job` unless a job is running or waiting: then false at once.
    // `then`, if given, runs on the thread after `job`, with the thread no
    // longer taken: a tryPost made from it, or after it, is taken.
    bool tryPost(Job job, Job then = Job());
    // How long the job being run has run by `now`; zero when none runs.
    Clock::duration runningFor(Clock::time_point now) const;
    // Runs the jobs queued so far, then ends the thread. False when that took
    // longer than `bound` (a job stuck in a reader call): the thread is then
    // left to itself, and the caller should end the process rather than free
    // what the stuck job uses. Later posts are dropped.
    bool stop(std::chrono::milliseconds bound);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace serve
}  // namespace idcard

#endif
