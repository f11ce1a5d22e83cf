// clock.h - the performance counter as milliseconds, the clock the
// simulated DLLs' call times use too.
#ifndef BENCH_CLOCK_H
#define BENCH_CLOCK_H

#include <windows.h>

namespace bench {

inline long long counterNow() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

inline double counterToMs(long long ticks) {
    static const double perMs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    return static_cast<double>(ticks) / perMs;
}

inline double nowMs() { return counterToMs(counterNow()); }

}  // namespace bench

#endif
