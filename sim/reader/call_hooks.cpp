// call_hooks.cpp - the floating-point and blocking hooks of call_hooks.h.
#include "call_hooks.h"

#include <windows.h>

#include <set>

#include "fpu_change.h"

namespace simreader {

namespace {

// Statically initialised: usable from the first call, whatever DllMain did.
SRWLOCK g_hooksLock = SRWLOCK_INIT;
std::set<std::string> g_fpuChange;
std::set<std::string> g_blocked;
// Each waiting constructor adds itself once and takes itself off as it leaves, so resetHooks
// clears the names but must not zero this count.
int g_blockedCallers = 0;

class HooksLock {
public:
    HooksLock() { AcquireSRWLockExclusive(&g_hooksLock); }
    ~HooksLock() { ReleaseSRWLockExclusive(&g_hooksLock); }
    HooksLock(const HooksLock&) = delete;
    HooksLock& operator=(const HooksLock&) = delete;
};

}  // namespace

CallHooks::CallHooks(const char* name) : m_name(name) {
    bool counted = false;
    for (;;) {
        {
            // The lock covers only this check and is gone before the Sleep; held any longer, it
            // would keep setBlocked and resetHooks from ever releasing the waiter.
            HooksLock lock;
            if (g_blocked.count(m_name) == 0) {
                if (counted) --g_blockedCallers;
                return;
            }
            if (!counted) ++g_blockedCallers;
            counted = true;
        }
        Sleep(5);
    }
}

CallHooks::~CallHooks() {
    bool change;
    {
        HooksLock lock;
        // The answer is fetched under the lock but acted on after it is released, so
        // changeCallersFpu runs as late as possible and without the lock.
        change = g_fpuChange.count(m_name) != 0;
    }
    if (change) simfpu::changeCallersFpu();
}

void setFpuChange(const std::string& name, bool on) {
    HooksLock lock;
    if (on) g_fpuChange.insert(name);
    else g_fpuChange.erase(name);
}

void setBlocked(const std::string& name, bool on) {
    HooksLock lock;
    if (on) g_blocked.insert(name);
    else g_blocked.erase(name);
}

int blockedCallers() {
    HooksLock lock;
    return g_blockedCallers;
}

void resetHooks() {
    HooksLock lock;
    g_fpuChange.clear();
    g_blocked.clear();
}

}  // namespace simreader
