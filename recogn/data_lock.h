// data_lock.h - holds the card-data lock for a scope, released on every exit
// path, a thrown exception included.
#ifndef RECOGN_DATA_LOCK_H
#define RECOGN_DATA_LOCK_H

#include <windows.h>

class DataLock {
public:
    explicit DataLock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~DataLock() { LeaveCriticalSection(&m_cs); }
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};

#endif
