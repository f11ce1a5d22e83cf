// photo_mutex.cpp - the photo lock of a folder: the folder held open, its
// mutex named by its file index and taken.
#include "photo_mutex.h"

#include "photo_mutex_name.h"

namespace {

// NtQueryInformationFile's FileInternalInformation gives the file index alone.
// GetFileInformationByHandle gives the same index but asks for the volume too,
// which under Wine is a round trip to its mount manager (a third of a
// millisecond at every step); it stays as the way where ntdll has no such call.
struct IoStatus {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};
typedef LONG(WINAPI* QueryInformationFileFn)(HANDLE, IoStatus*, void*, ULONG, int);
const int kFileInternalInformation = 6;

QueryInformationFileFn queryInformationFile() {
    static const QueryInformationFileFn fn = reinterpret_cast<QueryInformationFileFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    return fn;
}

bool folderIndexOf(HANDLE folder, std::uint64_t& index) {
    if (const QueryInformationFileFn query = queryInformationFile()) {
        IoStatus io = {};
        LARGE_INTEGER number = {};
        if (query(folder, &io, &number, sizeof number, kFileInternalInformation) >= 0) {
            index = static_cast<std::uint64_t>(number.QuadPart);
            return true;
        }
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(folder, &info)) return false;
    index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

bool isFolder(HANDLE handle) {
    FILE_BASIC_INFO info;
    return GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info) != FALSE &&
           (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::shared_ptr<void> PhotoMutexes::mutexOf(std::uint64_t folderIndex) {
    AcquireSRWLockExclusive(&m_lock);
    std::shared_ptr<void> mutex = m_mutex && m_index == folderIndex ? m_mutex : nullptr;
    ReleaseSRWLockExclusive(&m_lock);
    if (mutex) return mutex;
    HANDLE made = CreateMutexA(nullptr, FALSE, cardtext::photoMutexName(folderIndex).c_str());
    if (!made) return nullptr;
    mutex = std::shared_ptr<void>(made, [](void* h) { CloseHandle(h); });
    AcquireSRWLockExclusive(&m_lock);
    m_index = folderIndex;
    m_mutex = mutex;
    ReleaseSRWLockExclusive(&m_lock);
    return mutex;
}

PhotoLock::PhotoLock(PhotoMutexes& mutexes, const std::string& folder, DWORD waitMs, HANDLE stop) {
    // Listing access, so that the sharing counts: a handle that only reads
    // attributes keeps no one from removing the folder.
    m_folder = CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (m_folder == INVALID_HANDLE_VALUE) {
        m_error = GetLastError();
        return;
    }
    std::uint64_t index = 0;
    if (!isFolder(m_folder) || !folderIndexOf(m_folder, index)) {
        m_error = ERROR_DIRECTORY;
        return;
    }
    try {
        m_mutex = mutexes.mutexOf(index);
    } catch (...) {
        m_mutex.reset();
    }
    if (!m_mutex) {
        m_state = PhotoLockState::NoMutex;
        return;
    }
    const HANDLE handles[2] = {m_mutex.get(), stop};
    // A mutex left by a process that died is taken over.
    const DWORD r = WaitForMultipleObjects(stop ? 2 : 1, handles, FALSE, waitMs);
    m_state = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0 ? PhotoLockState::Held : PhotoLockState::Busy;
}

PhotoLock::~PhotoLock() {
    if (m_state == PhotoLockState::Held) ReleaseMutex(m_mutex.get());
    if (m_folder != INVALID_HANDLE_VALUE) CloseHandle(m_folder);
}
