// library_thread.h - one thread that makes every recogn.dll call the guide
// allows from one thread only (Init, Deinit, Discern, Stop, Read), one job at
// a time. A caller either waits for its turn or, with tryRun, is told at
// once that another job is running. Pure (std::thread).
#ifndef IDCARD_SERVE_LIBRARY_THREAD_H
#define IDCARD_SERVE_LIBRARY_THREAD_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace idcard {
namespace serve {

class LibraryThread {
public:
    LibraryThread();
    ~LibraryThread();  // finishes the running job, then ends the thread
    LibraryThread(const LibraryThread&) = delete;
    LibraryThread& operator=(const LibraryThread&) = delete;

    // Runs `job` on the library thread and waits for it to end.
    void run(const std::function<void()>& job);
    // The same, unless a job is running or waiting: then false at once.
    bool tryRun(const std::function<void()>& job);

private:
    bool submit(const std::function<void()>& job, bool waitTurn);
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool occupied_ = false;  // a caller owns the thread, from hand-over to the end of its job
    bool done_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace serve
}  // namespace idcard

#endif
