// object_gate.cpp - the timed lifecycle lock and the object's gate.
#include "object_gate.h"

namespace {

// Waits on `changed` (with `lock` held) until done() or the deadline; the
// result is done() at the end.
template <typename Done>
bool waitUntil(SRWLOCK& lock, CONDITION_VARIABLE& changed, DWORD waitMs, Done done) {
    // The deadline is fixed once, so early wakes do not stretch the wait: woken after 30 of 100
    // ms, the loop sleeps at most 70 more.
    const ULONGLONG deadline = GetTickCount64() + waitMs;
    while (!done()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        SleepConditionVariableSRW(&changed, &lock, static_cast<DWORD>(deadline - now), 0);
    }
    return true;
}

}  // namespace

bool TimedLock::acquire(DWORD waitMs) {
    AcquireSRWLockExclusive(&m_lock);
    const bool free = waitUntil(m_lock, m_freed, waitMs, [this] { return !m_held; });
    // The SRW lock guards only this flag; the flag is what the caller goes on holding until
    // release().
    if (free) m_held = true;
    ReleaseSRWLockExclusive(&m_lock);
    return free;
}

void TimedLock::release() {
    AcquireSRWLockExclusive(&m_lock);
    m_held = false;
    ReleaseSRWLockExclusive(&m_lock);
    WakeConditionVariable(&m_freed);
}

bool ObjectGate::enter() {
    AcquireSRWLockExclusive(&m_lock);
    const bool open = !m_closed;
    // Counted under the lock that guards m_closed, so close() either counts this hold or has
    // already refused it.
    if (open) ++m_holds;
    ReleaseSRWLockExclusive(&m_lock);
    return open;
}

void ObjectGate::leave() {
    AcquireSRWLockExclusive(&m_lock);
    --m_holds;
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(&m_left);
}

bool ObjectGate::close(DWORD waitMs) {
    AcquireSRWLockExclusive(&m_lock);
    // Set before the wait, which gives up the lock while asleep; otherwise new holds could keep
    // the count above zero.
    m_closed = true;
    const bool empty = waitUntil(m_lock, m_left, waitMs, [this] { return m_holds == 0; });
    if (!empty) m_closed = false;
    ReleaseSRWLockExclusive(&m_lock);
    return empty;
}

// Wakes nobody, since enter() never waits for the gate.
void ObjectGate::open() {
    AcquireSRWLockExclusive(&m_lock);
    m_closed = false;
    ReleaseSRWLockExclusive(&m_lock);
}
