// call_timing.cpp - delays on one condition variable, times from the
// performance counter; an SRW lock and the condition variable need no set-up.
#include "call_timing.h"

#include <windows.h>

#include <map>

namespace simtiming {
namespace {

struct Delay {
    int ms = 0;
    unsigned long long generation = 0;  // bumped when the delay is set again
};

struct Totals {
    long long ticks = 0;
    long long calls = 0;
};

SRWLOCK g_lock = SRWLOCK_INIT;
CONDITION_VARIABLE g_changed = CONDITION_VARIABLE_INIT;
std::map<std::string, Delay> g_delays;  // "*" is the default
std::map<std::string, Totals> g_totals;
unsigned long long g_nextGeneration = 1;
long long g_inFlight = 0;
long long g_lastReturn = 0;

class Exclusive {
public:
    Exclusive() { AcquireSRWLockExclusive(&g_lock); }
    ~Exclusive() { ReleaseSRWLockExclusive(&g_lock); }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;
};

long long now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

long long frequency() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

}  // namespace

void setDelay(const std::string& name, int ms) {
    try {
        Exclusive lock;
        Delay& d = g_delays[name];
        d.ms = ms < 0 ? kForever : ms;
        d.generation = g_nextGeneration++;
    } catch (...) {
        // Out of memory: the delay stays as it was.
    }
    WakeAllConditionVariable(&g_changed);
}

void clearDelays() {
    {
        Exclusive lock;
        g_delays.clear();
    }
    WakeAllConditionVariable(&g_changed);
}

void waitDelay(const char* name) {
    try {
        Exclusive lock;
        if (g_delays.empty()) return;
        auto it = g_delays.find(name);
        const std::string key = it != g_delays.end() && it->second.ms != 0 ? it->first : "*";
        it = g_delays.find(key);
        if (it == g_delays.end() || it->second.ms == 0) return;
        const unsigned long long generation = it->second.generation;
        const int ms = it->second.ms;
        // The performance counter, not the tick count: a wait is never
        // shorter than asked by the tick's 16 ms granularity.
        static const long long perSecond = frequency();
        const long long end = now() + static_cast<long long>(ms < 0 ? 0 : ms) * perSecond / 1000;
        for (;;) {
            // Set again (or cleared): the call goes on at once.
            it = g_delays.find(key);
            if (it == g_delays.end() || it->second.generation != generation) return;
            DWORD wait = INFINITE;
            if (ms >= 0) {
                const long long left = end - now();
                if (left <= 0) return;
                wait = static_cast<DWORD>((left * 1000 + perSecond - 1) / perSecond);
            }
            SleepConditionVariableSRW(&g_changed, &g_lock, wait, 0);
        }
    } catch (...) {
        // Out of memory looking the name up: no delay.
    }
}

void callTime(const char* name, long long& microseconds, long long& calls) {
    long long ticks = 0;
    calls = 0;
    {
        Exclusive lock;
        const bool all = name == nullptr || std::string(name) == "*";
        for (const auto& [entry, totals] : g_totals) {
            if (!all && entry != name) continue;
            ticks += totals.ticks;
            calls += totals.calls;
        }
    }
    static const long long perSecond = frequency();
    microseconds = ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
}

void callActivity(long long& inFlight, long long& lastReturn) {
    Exclusive lock;
    inFlight = g_inFlight;
    lastReturn = g_lastReturn;
}

TimedCall::TimedCall(const char* name) : name_(name), start_(now()) {
    {
        Exclusive lock;
        ++g_inFlight;
    }
    waitDelay(name);
}

TimedCall::~TimedCall() {
    const long long end = now();
    Exclusive lock;
    --g_inFlight;
    g_lastReturn = end;
    try {
        Totals& t = g_totals[name_];
        t.ticks += end - start_;
        ++t.calls;
    } catch (...) {
        // Out of memory: this call goes uncounted.
    }
}

}  // namespace simtiming
