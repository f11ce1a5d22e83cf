// photo_mutex.h - the photo lock: what keeps every process's work on the
// photo files of one folder apart. It is taken at each photo step, each photo
// load and the removal of the photo files, for the folder as it is at that
// moment, so that two processes working in one folder take one lock whenever
// each started and whatever happened to the folder in between (made late,
// deleted and made anew, renamed over, reached by another spelling).
//
// The folder itself is opened and held while the lock is: its handle shares
// reading and writing but not deletion, so the folder can be neither removed
// nor renamed meanwhile and its path names the folder whose lock is held. The
// mutex is named by the folder's file index (photo_mutex_name.h).
#ifndef RECOGN_PHOTO_MUTEX_H
#define RECOGN_PHOTO_MUTEX_H

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

// The mutex of the folder used last, kept so that work in an unchanged folder
// makes no new one. Any thread may ask; a mutex given out stays valid for its
// holder when another folder's replaces it here.
class PhotoMutexes {
public:
    // Null when no mutex of that name can be made.
    std::shared_ptr<void> mutexOf(std::uint64_t folderIndex);

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    std::uint64_t m_index = 0;
    std::shared_ptr<void> m_mutex;
};

enum class PhotoLockState {
    Held,
    NoFolder,  // the folder cannot be opened (missing, not a folder, no access)
    NoMutex,   // its mutex cannot be made
    Busy,      // another process held it for the whole wait (or the stop came first)
};

// Holds the photo lock of a folder for a scope.
class PhotoLock {
public:
    // `folder` is a path ending in a backslash. Waits up to waitMs for the
    // mutex; a signalled `stop` event (may be null) ends the wait early.
    PhotoLock(PhotoMutexes& mutexes, const std::string& folder, DWORD waitMs, HANDLE stop = nullptr);
    ~PhotoLock();
    PhotoLock(const PhotoLock&) = delete;
    PhotoLock& operator=(const PhotoLock&) = delete;

    PhotoLockState state() const { return m_state; }
    bool held() const { return m_state == PhotoLockState::Held; }
    // The system's error code when the folder could not be opened.
    DWORD error() const { return m_error; }

private:
    HANDLE m_folder = INVALID_HANDLE_VALUE;
    std::shared_ptr<void> m_mutex;
    PhotoLockState m_state = PhotoLockState::NoFolder;
    DWORD m_error = 0;
};

#endif
