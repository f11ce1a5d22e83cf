// photo_mutex.cpp - the photo mutex named by the temp folder's identity.
#include "photo_mutex.h"

#include <string>

#include "photo_mutex_name.h"

namespace {

// The folder's volume serial number and file index; false when it cannot be
// opened or asked. The folder is opened for its attributes only, sharing
// everything, so no other program is kept from it for the moment it is open.
bool folderIdentity(const char* folder, DWORD& volumeSerial, ULONGLONG& fileIndex) {
    HANDLE handle = CreateFileA(folder, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info) != FALSE &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(handle);
    if (!known) return false;
    volumeSerial = info.dwVolumeSerialNumber;
    fileIndex = static_cast<ULONGLONG>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

}  // namespace

HANDLE openPhotoMutex(const char* tempPath) {
    const std::string folder = tempPath ? tempPath : "";
    DWORD serial = 0;
    ULONGLONG index = 0;
    const std::string name = !folder.empty() && folderIdentity(folder.c_str(), serial, index)
                                 ? cardtext::photoMutexName(serial, index)
                                 : cardtext::photoMutexNameForText(folder);
    return CreateMutexA(nullptr, FALSE, name.c_str());
}
