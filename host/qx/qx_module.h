// qx_module.h - process-wide state of qx.dll that DllMain sets up: the
// module handle (to find qx.ini beside the library) and the two locks.
#ifndef QX_MODULE_H
#define QX_MODULE_H

#include <windows.h>

namespace qx {

// The module handle DllMain recorded; null before attach.
HMODULE moduleHandle();

// Guards the log: the capture and the log file, so lines never interleave.
CRITICAL_SECTION& logLock();

// Guards the set of live images and the load/release counts.
CRITICAL_SECTION& imageLock();

// Holds a critical section for the lifetime of a scope.
class ScopedLock {
public:
    explicit ScopedLock(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
    ~ScopedLock() { LeaveCriticalSection(&cs_); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CRITICAL_SECTION& cs_;
};

}  // namespace qx

#endif
