// worker_place.h - where the reading thread is right now: in a reader call,
// in the photo decoder or in the host's callback, so that a stop that gives
// up waiting for the worker can say what holds it. One value per process:
// there is at most one reading thread at a time (the worker, or the caller
// of a one-shot read).
#ifndef RECOGN_WORKER_PLACE_H
#define RECOGN_WORKER_PLACE_H

#include <atomic>

enum class WorkerIn { Library = 0, ReaderCall, PhotoDecoder, HostCallback };

inline std::atomic<int> g_nWorkerIn{0};

// Marks the place for a scope and restores the one outside it.
class WorkerPlace {
public:
    explicit WorkerPlace(WorkerIn place) : m_outer(g_nWorkerIn.exchange(static_cast<int>(place))) {}
    ~WorkerPlace() { g_nWorkerIn.store(m_outer); }
    WorkerPlace(const WorkerPlace&) = delete;
    WorkerPlace& operator=(const WorkerPlace&) = delete;

private:
    int m_outer;
};

inline WorkerIn workerPlace() { return static_cast<WorkerIn>(g_nWorkerIn.load()); }

#endif
