// object_gate.h - the bounded waits around the one reader object.
//
// TimedLock serialises InitIdCard and DeinitIdCard, and a caller gives up
// after a bound instead of waiting for ever behind an initialisation stuck in
// a vendor call. ObjectGate lets the other exports work inside the object
// together (each holds it while it runs there) and lets DeinitIdCard close
// it: new holds are refused at once, and the close waits, bounded, for the
// holds in progress to end before the object may be freed. Both are built on
// an SRW lock and a condition variable (SRW locks alone have no timed wait),
// are statically initialised, and need nothing from DllMain.
#ifndef RECOGN_OBJECT_GATE_H
#define RECOGN_OBJECT_GATE_H

#include <windows.h>

class TimedLock {
public:
    // False when the lock was not free within waitMs.
    bool acquire(DWORD waitMs);
    void release();

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_freed = CONDITION_VARIABLE_INIT;
    bool m_held = false;
};

class ObjectGate {
public:
    // A hold of the object; false, at once, while the gate is closed.
    bool enter();
    void leave();
    // Refuses new holds and waits up to waitMs for those in progress to end.
    // False when they did not: the gate is open again and nothing changed.
    bool close(DWORD waitMs);
    // Opens a closed gate.
    void open();

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_left = CONDITION_VARIABLE_INIT;
    long m_holds = 0;
    bool m_closed = false;
};

#endif
