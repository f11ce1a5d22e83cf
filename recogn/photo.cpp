// photo.cpp - the card's photo: the record becomes "zp.wlt" and, through the
// vendor's decoder, "zp.bmp" in the temp directory; the host gets that file
// as a bitmap with its near-white background turned pure white.
//
// The files have fixed names in a folder that other processes share. The
// photo step keeps the bitmap's bytes in the card it stores, and a load of
// the file is served only when the image loaded holds exactly those pixels:
// when a card's photo cannot be made, or another process has replaced the
// file, the host gets NULL, never another card's photo. Every photo step,
// photo load and removal takes the photo lock of the folder as it is then
// (photo_mutex.h), so that no process's load keeps the file open under
// another's step; within the process, a load waits for a photo step in flight
// and then serves the card that step stored.
#include <cstdio>
#include <string>
#include <vector>

#include "QXIdCardImpl.h"
#include "ansi.h"
#include "card_text.h"
#include "data_lock.h"
#include "log_line.h"
#include "log_tags.h"
#include "photo_file.h"
#include "photo_png.h"

namespace {

// Long enough for any decoder; a process stuck holding the lock longer costs
// this card its photo (or this load its bitmap), not the host its thread.
const DWORD kPhotoLockWaitMs = 15000;

// A card's photo is a small bitmap; a larger file is no photo of ours.
const DWORD kMaxPhotoFileBytes = 16 * 1024 * 1024;

// dir + file into a MAX_PATH buffer; false when it does not fit.
bool photoFileName(char (&out)[MAX_PATH], const char* dir, const char* file) {
    const int n = std::snprintf(out, sizeof out, "%s%s", dir, file);
    return n > 0 && n < static_cast<int>(sizeof out);
}

bool fileExists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

bool endsInBackslash(const std::string& path) {
    return !path.empty() && cardtext::directoryLength(path, isAnsiLeadByte) + 1 == path.size();
}

// The folder the photo files are made in, ending in a backslash: the temp
// folder, or the current folder (where the bare names fall) when the system
// gave none. "" when neither can be named.
std::string photoFolder(const char* tempPath) {
    std::string folder = tempPath ? tempPath : "";
    if (folder.empty()) {
        char current[MAX_PATH];
        const DWORD n = GetCurrentDirectoryA(sizeof current, current);
        if (n == 0 || n >= sizeof current) return std::string();
        folder.assign(current, n);
    }
    if (!endsInBackslash(folder)) folder += '\\';
    return folder;
}

// The folder part of a file's full name, with its backslash.
std::string folderOf(const std::string& name) {
    const std::size_t n = cardtext::directoryLength(name, isAnsiLeadByte);
    return n == 0 ? std::string() : name.substr(0, n + 1);
}

// The line for a photo lock not taken: the step, load or removal it stops.
void logLockFailure(const char* tag, const PhotoLock& lock, const std::string& folder) {
    switch (lock.state()) {
    case PhotoLockState::NoFolder:
        writeLog(kLogWarn, "(%s) %s %s", tag, "photo folder cannot be opened!",
                 (folder + " (error " + std::to_string(lock.error()) + ")").c_str());
        break;
    case PhotoLockState::NoMutex:
        writeLog(kLogWarn, "(%s) %s %s", tag, "photo lock cannot be made!", folder.c_str());
        break;
    case PhotoLockState::Busy:
        writeLog(kLogWarn, "(%s) %s %s", tag, "photo folder busy (another process's photo step)!", folder.c_str());
        break;
    default:
        break;
    }
}

// The full name of a file, so that it is found again after the host has
// changed its current folder; "" when there is none.
std::string fullName(const char* name) {
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(name, sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : std::string();
}

// The rest of an open file in one read; false when it cannot be read or is no
// photo's size.
bool readAll(HANDLE file, std::vector<unsigned char>& bytes) {
    bytes.clear();
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) != FALSE && size.QuadPart >= 0 && size.QuadPart <= kMaxPhotoFileBytes;
    if (ok && size.QuadPart > 0) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) != FALSE &&
             got == bytes.size();
    }
    if (!ok) bytes.clear();
    return ok;
}

bool readWholeFile(const char* name, std::vector<unsigned char>& bytes) {
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        bytes.clear();
        return false;
    }
    const bool ok = readAll(file, bytes);
    CloseHandle(file);
    return ok;
}

// Holds the object's photo step lock for a scope: exclusive for a photo step,
// shared for a load, which gives up after kPhotoLockWaitMs.
class PhotoStepLock {
public:
    PhotoStepLock(SRWLOCK& lock, bool exclusive) : m_lock(lock), m_exclusive(exclusive) {
        if (exclusive) {
            AcquireSRWLockExclusive(&m_lock);
            m_held = true;
            return;
        }
        const DWORD start = GetTickCount();
        while (!(m_held = TryAcquireSRWLockShared(&m_lock) != FALSE) && GetTickCount() - start < kPhotoLockWaitMs)
            Sleep(1);
    }
    ~PhotoStepLock() {
        if (!m_held) return;
        if (m_exclusive) ReleaseSRWLockExclusive(&m_lock);
        else ReleaseSRWLockShared(&m_lock);
    }
    PhotoStepLock(const PhotoStepLock&) = delete;
    PhotoStepLock& operator=(const PhotoStepLock&) = delete;
    bool ok() const { return m_held; }

private:
    SRWLOCK& m_lock;
    bool m_exclusive;
    bool m_held = false;
};

// Deletes `name` if it still holds the bytes `own` describes. The bytes are
// compared and the file removed through one handle that no one can write to
// or remove meanwhile, so whatever another process does at that moment, only
// our own file goes.
void deleteIfOwn(const std::string& name, const cardtext::PhotoFingerprint& own) {
    if (!own.valid || name.empty()) return;
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::vector<unsigned char> bytes;
    if (readAll(file, bytes) && cardtext::fingerprintOf(bytes.data(), bytes.size()) == own) {
        FILE_DISPOSITION_INFO dispose = {TRUE};
        SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    }
    CloseHandle(file);
}

}  // namespace

OpenPhotoFileFn g_pfnOpenPhotoFile = &std::fopen;

bool writePhotoRecord(std::FILE* file, const unsigned char* record) {
    // The flush is asked for on its own: a runtime may report a failed last
    // flush from fclose, or not.
    const bool written = std::fwrite(record, 1, kPhotoRecordSize, file) == static_cast<std::size_t>(kPhotoRecordSize) &&
                         std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

int QXIdCardImpl::getPic(const unsigned char* photo, const char* dir) {
    m_lastBmp.clear();
    if (!dir || !photo) return -1;
    char name[MAX_PATH], bmp[MAX_PATH];
    const bool fits = photoFileName(name, dir, "zp.wlt") && photoFileName(bmp, dir, "zp.bmp");
    std::FILE* file = fits ? g_pfnOpenPhotoFile(name, "wb+") : nullptr;
    if (!file) {
        writeLog(kLogInfo, "(%s) %s %s", TAG_GET_PIC, "fopen failed! ", fits ? name : dir);
        return -1;
    }
    // From here on the file is this object's to remove at the end.
    m_strOwnWlt = fullName(name);
    m_ownWlt = cardtext::fingerprintOf(photo, kPhotoRecordSize);
    if (!writePhotoRecord(file, photo)) {
        writeLog(kLogWarn, "(%s) %s %s", TAG_GET_PIC, "write failed! ", name);
        return -1;
    }
    if (!m_vendor.table.GetBmp) {
        writeLog(kLogInfo, "(%s) %s", TAG_GET_PIC, "GetBmp == NULL");
        return -1;
    }
    if (!fileExists(name)) {
        writeLog(kLogWarn, "(%s)id card image not exist! %s", TAG_GET_PIC, name);
        return -1;
    }
    // An earlier card's bitmap must not pass for this card's when the decoder
    // fails, or claims success, without writing a new one.
    if (!DeleteFileA(bmp) && fileExists(bmp)) {
        writeLog(kLogWarn, "(%s) %s %s", TAG_GET_PIC, "delete failed! ", bmp);
        return -1;
    }
    int result = m_vendor.getBmp(name, 1);
    if (result != 1) result = m_vendor.getBmp(name, 2);
    // Whatever the decoder left is this object's now, its result aside.
    const bool made = readWholeFile(bmp, m_lastBmp);
    if (made) m_strOwnBmp = fullName(bmp);  // its fingerprint is taken by the photo step
    if (result != 1) return -1;
    if (!made && !fileExists(bmp)) {
        writeLog(kLogWarn, "(%s)id card image not exist! %s", TAG_GET_PIC, bmp);
        return -1;
    }
    return made ? 0 : -1;
}

bool QXIdCardImpl::storeWithPhoto(cardtext::Card card, const unsigned char* photo) {
    PhotoStepLock step(m_photoStepLock, true);
    bool madePhoto = false;
    m_lastBmp.clear();
    {
        // The worker gives up waiting when it is told to stop: a stop or a
        // deinit is never held up by another process's photo step.
        const std::string folder = photoFolder(m_szTempPath);
        PhotoLock lock(m_photoMutexes, folder, kPhotoLockWaitMs, onWorkerThread() ? m_hStopEvent : nullptr);
        if (!lock.held()) logLockFailure(TAG_GET_PIC, lock, folder);
        const bool converted = lock.held() && getPic(photo, folder.c_str()) == 0;
        if (converted && !m_lastBmp.empty()) {
            auto made = std::make_shared<const cardtext::CardPhoto>(std::move(m_lastBmp));
            m_ownBmp = made->fingerprint();
            card.photo = std::move(made);
            madePhoto = true;
        } else if (!m_lastBmp.empty()) {
            m_ownBmp = cardtext::fingerprintOf(m_lastBmp.data(), m_lastBmp.size());  // a file of ours, but no photo
        }
        m_lastBmp.clear();
    }
    storeCard(std::move(card));
    return madePhoto;
}

void QXIdCardImpl::deleteOwnPhotoFiles(DWORD waitMs) try {
    const ULONGLONG deadline = GetTickCount64() + waitMs;
    const std::pair<std::string*, cardtext::PhotoFingerprint*> own[] = {{&m_strOwnWlt, &m_ownWlt},
                                                                        {&m_strOwnBmp, &m_ownBmp}};
    for (const auto& file : own) {
        if (file.second->valid && !file.first->empty()) {
            const ULONGLONG now = GetTickCount64();
            const DWORD wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
            // Without the lock in time (another process's decoder hangs in
            // its step) the file still goes if it is ours: deleteIfOwn never
            // removes another's.
            PhotoLock lock(m_photoMutexes, folderOf(*file.first), wait);
            deleteIfOwn(*file.first, *file.second);
        }
        *file.second = cardtext::PhotoFingerprint();
    }
} catch (...) {
    // Out of memory for a folder's name: the files stay, nothing else changes.
}

HBITMAP QXIdCardImpl::IdCardGetPhoto() {
    const std::string folder = photoFolder(m_szTempPath);
    char name[MAX_PATH];
    if (folder.empty() || !photoFileName(name, folder.c_str(), "zp.bmp")) {
        writeLog(kLogWarn, "(%s)id card image not exist! %s", TAG_GET_PHOTO, m_szTempPath);
        return nullptr;
    }
    QxImage image = nullptr;
    std::shared_ptr<const cardtext::Card> card;
    bool served = false;
    {
        // A photo step in flight ends first: its card is the one served.
        // The two waits together stay within kPhotoLockWaitMs.
        const ULONGLONG start = GetTickCount64();
        PhotoStepLock step(m_photoStepLock, false);
        card = currentCard();
        served = step.ok() && card && card->photo;
        if (served) {
            // While the file is open here no process's photo step may run: it
            // could not remove the file, and its card would go without photo.
            const ULONGLONG spent = GetTickCount64() - start;
            const DWORD wait = spent < kPhotoLockWaitMs ? kPhotoLockWaitMs - static_cast<DWORD>(spent) : 0;
            PhotoLock lock(m_photoMutexes, folder, wait);
            if (!lock.held()) {
                logLockFailure(TAG_GET_PHOTO, lock, folder);
                return nullptr;
            }
            image = qxLoadImage(name, 0);
        }
    }
    if (!image) {
        if (!fileExists(name)) writeLog(kLogWarn, "(%s)id card image not exist! %s", TAG_GET_PHOTO, name);
        else if (!served)
            writeLog(kLogWarn, "(%s) %s %s", TAG_GET_PHOTO, "idcard image is not the current card's", name);
        else writeLog(kLogWarn, "(%s) %s %s", TAG_GET_PHOTO, "load idcard image failed", name);
        return nullptr;
    }
    // The pixels loaded must be the card's own (another process may have
    // replaced the file); they are whitened with the card's own whitened rows.
    const int width = qxGetImageProperty(image, kImageWidth);
    const int rows = qxGetImageProperty(image, kImageHeight);
    const int stride = qxGetImageProperty(image, kImageStride);
    const int bytesPerPixel = qxGetImageProperty(image, kImageBytesPerPixel);
    if (!card->photo->whitenIfSame(qxGetImageData(image), width, rows, stride, bytesPerPixel)) {
        qxReleaseImage(image);
        writeLog(kLogWarn, "(%s) %s %s", TAG_GET_PHOTO, "idcard image is not the current card's", name);
        return nullptr;
    }
    HBITMAP bitmap = qxCreateDDB(image, 0);
    qxReleaseImage(image);
    return bitmap;
}
