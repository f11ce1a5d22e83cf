// wlt_state.cpp - lock and call log of the simulated photo decoder.
#include "wlt_state.h"

namespace simwlt {

namespace {

CRITICAL_SECTION g_lock;
bool g_lockReady = false;
State g_state;
const std::size_t kLogLimit = 4u << 20;  // a long-running host must not grow it without bound

}  // namespace

void attach() {
    InitializeCriticalSection(&g_lock);
    g_lockReady = true;
}

void detach() {
    if (g_lockReady) {
        g_lockReady = false;
        DeleteCriticalSection(&g_lock);
    }
}

Lock::Lock() { EnterCriticalSection(&g_lock); }
Lock::~Lock() { LeaveCriticalSection(&g_lock); }
State& Lock::state() { return g_state; }

void logCall(State& s, const std::string& line) {
    if (s.log.size() + line.size() + 1 > kLogLimit) {
        const std::size_t cut = s.log.find('\n', s.log.size() / 2);
        s.log.erase(0, cut == std::string::npos ? s.log.size() : cut + 1);
    }
    s.log += line;
    s.log += '\n';
}

}  // namespace simwlt
