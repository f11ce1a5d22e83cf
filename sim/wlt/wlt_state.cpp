// wlt_state.cpp - lock and call log of the simulated photo decoder.
#include "wlt_state.h"

#include "call_log.h"

namespace simwlt {

namespace {

CRITICAL_SECTION g_lock;
bool g_lockReady = false;
State g_state;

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

void logCall(State& s, const std::string& line) { simlog::append(s.log, line); }

}  // namespace simwlt
