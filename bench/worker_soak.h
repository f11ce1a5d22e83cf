// worker_soak.h - the long soak of a polling host: the worker reads while
// the card on the reader changes every few hundred milliseconds and host
// threads fetch fields, the photo and the whole-card record, for a set number
// of minutes. It samples the process's memory at intervals and prints how
// much it grew per card change over the first and the second half, so that
// memory that keeps growing shows apart from memory that levels off.
//
// The bare mode makes the same kinds of Win32 and vendor calls without
// recogn.dll (vendor reads, photo files written, deleted and read back under
// a named mutex, the photo loaded and turned into a bitmap through qx.dll,
// log lines), to tell growth of the platform from growth of the library.
#ifndef BENCH_WORKER_SOAK_H
#define BENCH_WORKER_SOAK_H

namespace bench {

struct WorkerSoakOptions {
    int minutes = 30;
    int changeMs = 600;     // a new card on the reader this often
    int sampleSeconds = 60; // a memory sample this often
    int threads = 4;        // host threads
    int pauseMs = 10;       // each host thread's pause between two rounds
    // Leave the reference qx.dll's captured lines and the simulators' call
    // logs where they are (a host that never takes them), instead of
    // emptying them at every sample.
    bool keepLogs = false;
    bool bare = false;
};

// Runs the soak and prints its samples and figures; the exit code: 0 when
// every host call behaved (each bitmap deletable, every card reported).
int runWorkerSoak(const WorkerSoakOptions& options);

}  // namespace bench

#endif
