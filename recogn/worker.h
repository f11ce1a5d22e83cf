// worker.h - the polling worker's thread: starting it, its stop flag and
// stop event, stopping and joining it within a bound, and reaping a worker
// that was told to stop earlier. At most one worker runs in the process.
//
// The worker holds a reference to this library from its start to its very
// end, so a host that unloads the library while the worker runs does not pull
// the code from under it. Its pause after a pass is a wait on the stop event,
// so a stop ends it at once. A stop asked on the worker's own thread (from
// inside the host's callback) cannot wait for that thread: it is recorded,
// and a later call on another thread joins the worker. A host thread never
// waits longer than the bound it gives: a worker stuck in a call out of the
// library is left running, flagged, and a later stop tries again.
#ifndef RECOGN_WORKER_H
#define RECOGN_WORKER_H

#include <windows.h>

#include <atomic>

class Worker {
public:
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts routine(argument) on a new thread, with the stop flag down. The
    // thread is created suspended, so that its handle and id are kept before
    // it can run. False, with nothing left behind, when it cannot be made or
    // started.
    bool start(LPTHREAD_START_ROUTINE routine, void* argument);
    // A worker was started and has not been joined yet.
    bool started() const { return m_hThread != nullptr; }

    // Tells the worker to stop and ends its pause at once.
    void requestStop();
    bool stopRequested() const { return m_bStop.load() != 0; }
    const std::atomic<int>& stopFlag() const { return m_bStop; }
    // An earlier stop gave up waiting for the worker.
    bool stopPending() const { return m_bStopPending; }
    // Signalled once a stop is asked (null when it could not be made): a
    // wait of the worker's that a stop is to end waits for it too.
    HANDLE stopEvent() const { return m_hStopEvent; }

    // The pause after a pass: `ms`, or less once a stop is asked.
    void pause(DWORD ms);

    // Waits up to waitMs for a worker that has already been told to stop and
    // closes it; nothing when there is none, or on the worker's own thread.
    void reap(DWORD waitMs);
    // Stops and joins the worker, waiting at most waitMs: 0 no worker left,
    // -1 on the worker's own thread, -2 it is still running (it stays
    // flagged; a later stop tries again).
    int stopAndJoin(DWORD waitMs);

    // The reference to this library the running worker holds: its routine
    // takes it at the start and hands it to exitWorker at the end.
    HMODULE libraryReference() const { return m_hLibraryRef; }

    // True on the thread of the running worker, the host's callback included.
    static bool onWorkerThread();
    // The last step of the worker's routine: from here on the thread is no
    // longer the worker and touches nothing of the object, which may be
    // destroyed once the thread has ended. The library may go with this call
    // (it then does not return).
    static DWORD exitWorker(HMODULE library);

private:
    std::atomic<int> m_bStop{0};
    HANDLE m_hThread = nullptr;
    // Ends the worker's pause when a stop is asked (manual reset); without it
    // the pause is a plain sleep.
    HANDLE m_hStopEvent = nullptr;
    bool m_bStopPending = false;
    HMODULE m_hLibraryRef = nullptr;
};

#endif
