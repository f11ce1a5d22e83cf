// photo.cpp - the card's photo: the record becomes "zp.wlt" and, through the
// vendor's decoder, "zp.bmp" in the temp directory; the host gets that file
// as a bitmap with its near-white background turned pure white.
//
// The files have fixed names in a folder that other processes share. The
// photo step keeps the bitmap's bytes in the card it stores, and a load of
// the file is served only when the image loaded holds exactly those pixels:
// when a card's photo cannot be made, or another process has replaced the
// file, the host gets NULL, never another card's photo. A named mutex per temp
// folder keeps every process's photo steps apart; within the process, a load
// waits for a photo step in flight and then serves the card that step stored.
#include <cstdio>
#include <string>
#include <vector>

#include "QXIdCardImpl.h"
#include "log_tags.h"
#include "photo_file.h"
#include "photo_png.h"
#include "qx_api.h"

namespace {

// Long enough for any decoder; a process stuck holding the mutex longer
// costs this card its photo, not the host its thread.
const DWORD kPhotoMutexWaitMs = 15000;

// A card's photo is a small bitmap; a larger file is no photo of ours.
const DWORD kMaxPhotoFileBytes = 16 * 1024 * 1024;

// dir + file into a MAX_PATH buffer; false when it does not fit.
bool photoFileName(char (&out)[MAX_PATH], const char* dir, const char* file) {
    const int n = std::snprintf(out, sizeof out, "%s%s", dir, file);
    return n > 0 && n < static_cast<int>(sizeof out);
}

bool fileExists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

// The full name of a file, so that it is found again after the host has
// changed its current folder; "" when there is none.
std::string fullName(const char* name) {
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(name, sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : std::string();
}

// The whole file in one read; false when it cannot be read or is no photo's size.
bool readWholeFile(const char* name, std::vector<unsigned char>& bytes) {
    bytes.clear();
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) != FALSE && size.QuadPart >= 0 && size.QuadPart <= kMaxPhotoFileBytes;
    if (ok && size.QuadPart > 0) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) != FALSE &&
             got == bytes.size();
    }
    CloseHandle(file);
    if (!ok) bytes.clear();
    return ok;
}

// Holds the photo mutex for a scope. Without a mutex (it could not be made)
// it holds nothing; a mutex left by a process that died is taken over.
class PhotoMutexLock {
public:
    explicit PhotoMutexLock(HANDLE mutex) : m_mutex(mutex) {
        if (!m_mutex) return;
        const DWORD r = WaitForSingleObject(m_mutex, kPhotoMutexWaitMs);
        m_held = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    }
    ~PhotoMutexLock() {
        if (m_held) ReleaseMutex(m_mutex);
    }
    PhotoMutexLock(const PhotoMutexLock&) = delete;
    PhotoMutexLock& operator=(const PhotoMutexLock&) = delete;
    bool ok() const { return !m_mutex || m_held; }

private:
    HANDLE m_mutex;
    bool m_held = false;
};

// Holds the object's photo step lock for a scope: exclusive for a photo step,
// shared for a load, which gives up after kPhotoMutexWaitMs.
class PhotoStepLock {
public:
    PhotoStepLock(SRWLOCK& lock, bool exclusive) : m_lock(lock), m_exclusive(exclusive) {
        if (exclusive) {
            AcquireSRWLockExclusive(&m_lock);
            m_held = true;
            return;
        }
        const DWORD start = GetTickCount();
        while (!(m_held = TryAcquireSRWLockShared(&m_lock) != FALSE) && GetTickCount() - start < kPhotoMutexWaitMs)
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

// Deletes `name` if it still holds the bytes `own` describes.
void deleteIfOwn(const std::string& name, const cardtext::PhotoFingerprint& own) {
    std::vector<unsigned char> bytes;
    if (!own.valid || name.empty() || !readWholeFile(name.c_str(), bytes)) return;
    if (cardtext::fingerprintOf(bytes.data(), bytes.size()) == own) DeleteFileA(name.c_str());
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
        qxWriteInfo(kLogInfo, "(%s) %s %s", TAG_GET_PIC, "fopen failed! ", fits ? name : dir);
        return -1;
    }
    // From here on the file is this object's to remove at the end.
    m_strOwnWlt = fullName(name);
    m_ownWlt = cardtext::fingerprintOf(photo, kPhotoRecordSize);
    if (!writePhotoRecord(file, photo)) {
        qxWriteInfo(kLogWarn, "(%s) %s %s", TAG_GET_PIC, "write failed! ", name);
        return -1;
    }
    if (!m_vendor.hasGetBmp()) {
        qxWriteInfo(kLogInfo, "(%s) %s", TAG_GET_PIC, "GetBmp == NULL");
        return -1;
    }
    if (!fileExists(name)) {
        qxWriteInfo(kLogWarn, "(%s)id card image not exist! %s", TAG_GET_PIC, name);
        return -1;
    }
    // An earlier card's bitmap must not pass for this card's when the decoder
    // fails, or claims success, without writing a new one.
    if (!DeleteFileA(bmp) && fileExists(bmp)) {
        qxWriteInfo(kLogWarn, "(%s) %s %s", TAG_GET_PIC, "delete failed! ", bmp);
        return -1;
    }
    int result = m_vendor.getBmp(name, 1);
    if (result != 1) result = m_vendor.getBmp(name, 2);
    // Whatever the decoder left is this object's now, its result aside.
    const bool made = readWholeFile(bmp, m_lastBmp);
    if (made) m_strOwnBmp = fullName(bmp);  // its fingerprint is taken by the photo step
    if (result != 1) return -1;
    if (!made && !fileExists(bmp)) {
        qxWriteInfo(kLogWarn, "(%s)id card image not exist! %s", TAG_GET_PIC, bmp);
        return -1;
    }
    return made ? 0 : -1;
}

std::shared_ptr<const cardtext::Card> QXIdCardImpl::storeWithPhoto(cardtext::Card card, const unsigned char* photo) {
    PhotoStepLock step(m_photoStepLock, true);
    {
        PhotoMutexLock lock(m_hPhotoMutex);
        const bool converted = lock.ok() && getPic(photo, m_szTempPath) == 0;
        if (converted && !m_lastBmp.empty()) {
            auto made = std::make_shared<const cardtext::CardPhoto>(std::move(m_lastBmp));
            m_ownBmp = made->fingerprint();
            card.photo = std::move(made);
        } else if (!m_lastBmp.empty()) {
            m_ownBmp = cardtext::fingerprintOf(m_lastBmp.data(), m_lastBmp.size());  // a file of ours, but no photo
        }
        m_lastBmp.clear();
    }
    return m_store.store(std::move(card));
}

void QXIdCardImpl::deleteOwnPhotoFiles() {
    PhotoMutexLock lock(m_hPhotoMutex);
    if (!lock.ok()) return;
    deleteIfOwn(m_strOwnWlt, m_ownWlt);
    deleteIfOwn(m_strOwnBmp, m_ownBmp);
}

HBITMAP QXIdCardImpl::IdCardGetPhoto() {
    char name[MAX_PATH];
    if (!photoFileName(name, m_szTempPath, "zp.bmp")) {
        qxWriteInfo(kLogWarn, "(%s)id card image not exist! %s", TAG_GET_PHOTO, m_szTempPath);
        return nullptr;
    }
    QxImage image = nullptr;
    std::shared_ptr<const cardtext::Card> card;
    bool served = false;
    {
        // A photo step in flight ends first: its card is the one served.
        PhotoStepLock step(m_photoStepLock, false);
        card = m_store.current();
        served = step.ok() && card && card->photo;
        if (served) image = qxLoadImage(name, 0);
    }
    if (!image) {
        if (!fileExists(name)) qxWriteInfo(kLogWarn, "(%s)id card image not exist! %s", TAG_GET_PHOTO, name);
        else if (!served)
            qxWriteInfo(kLogWarn, "(%s) %s %s", TAG_GET_PHOTO, "idcard image is not the current card's", name);
        else qxWriteInfo(kLogWarn, "(%s) %s %s", TAG_GET_PHOTO, "load idcard image failed", name);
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
        qxWriteInfo(kLogWarn, "(%s) %s %s", TAG_GET_PHOTO, "idcard image is not the current card's", name);
        return nullptr;
    }
    HBITMAP bitmap = qxCreateDDB(image, 0);
    qxReleaseImage(image);
    return bitmap;
}
