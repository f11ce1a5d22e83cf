// photo.cpp - the card's photo: the record becomes "zp.wlt" and, through the
// vendor's decoder, "zp.bmp" in the temp directory; the host gets that file
// as a bitmap with its near-white background turned pure white.
//
// The files have fixed names in a folder that other processes share, so the
// photo step remembers what the zp.bmp it made looks like (its fingerprint)
// and GetIdCardPhoto serves the file only while it still is that one: when a
// card's photo cannot be made, or another process has replaced the file, the
// host gets NULL, never another card's photo. A named mutex per temp folder
// keeps every process's photo steps and loads apart.
#include <cstdio>
#include <string>
#include <vector>

#include "QXIdCardImpl.h"
#include "data_lock.h"
#include "fpu_guard.h"
#include "log_tags.h"
#include "photo_file.h"
#include "qx_api.h"
#include "worker_place.h"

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

std::uint64_t ticks(const FILETIME& t) { return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// A file's size and times; false when it is not there.
struct FileStamp {
    std::uint64_t size = 0, created = 0, written = 0;
};
bool stampOf(const char* name, FileStamp& out) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) return false;
    out.size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    out.created = ticks(data.ftCreationTime);
    out.written = ticks(data.ftLastWriteTime);
    return true;
}

// The fingerprint of a file's bytes and times; invalid when it cannot be read.
// One query gives the size and times, one read the bytes (the photo is a
// few tens of kilobytes), so that under Wine, where each call is a round
// trip to its server, the check stays cheap.
cardtext::PhotoFingerprint fingerprintFile(const char* name) {
    cardtext::PhotoFingerprint f;
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return f;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info) != FALSE && info.nFileSizeHigh == 0 &&
                       info.nFileSizeLow <= kMaxPhotoFileBytes;
    std::vector<unsigned char> bytes(known ? info.nFileSizeLow : 0);
    DWORD got = 0;
    const bool read = known && (bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got,
                                                           nullptr) != FALSE &&
                                                  got == bytes.size()));
    CloseHandle(file);
    if (!read) return f;
    f.valid = true;
    f.size = bytes.size();
    f.hash = cardtext::hashBytes(cardtext::kHashSeed, bytes.data(), bytes.size());
    f.created = ticks(info.ftCreationTime);
    f.written = ticks(info.ftLastWriteTime);
    return f;
}

// Whether the file, as `stamp` found it, still is the one `photo` describes:
// by its times and size when they are unchanged, else by reading it again.
bool isThePhoto(const char* name, const FileStamp& stamp, const cardtext::PhotoFingerprint& photo) {
    if (!photo.valid) return false;
    return photo.sameStamp(stamp.size, stamp.created, stamp.written) || fingerprintFile(name) == photo;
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

// Pixels brighter than 240 in every channel become pure white.
void whiten(QxImage image) {
    const int width = qxGetImageProperty(image, kImageWidth);
    const int rows = qxGetImageProperty(image, kImageHeight);
    const int stride = qxGetImageProperty(image, kImageStride);
    const int bytesPerPixel = qxGetImageProperty(image, kImageBytesPerPixel);
    unsigned char* data = qxGetImageData(image);
    if (!data) return;
    for (int r = 0; r < rows; ++r) {
        unsigned char* p = data + static_cast<long long>(r) * stride;
        for (int x = 0; x < width; ++x) {
            if (bytesPerPixel == 3) {
                if (p[0] > 240 && p[1] > 240 && p[2] > 240) p[0] = p[1] = p[2] = 255;
                p += 3;
            } else {
                if (*p > 240) *p = 255;
                p += 1;
            }
        }
    }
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

HANDLE createPhotoMutex(const char* tempPath) {
    // One name per temp folder (case does not matter in a Windows path; the
    // temp folder's name as the system gives it is the same in every process,
    // so folding ASCII letters is enough).
    std::string folder = tempPath ? tempPath : "";
    for (char& c : folder)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::uint64_t hash =
        cardtext::hashBytes(cardtext::kHashSeed, reinterpret_cast<const unsigned char*>(folder.data()), folder.size());
    char name[64];
    std::snprintf(name, sizeof name, "Local\\recogn-photo-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
                  static_cast<unsigned long>(hash & 0xFFFFFFFFu));
    return CreateMutexA(nullptr, FALSE, name);
}

int QXIdCardImpl::getPic(const unsigned char* photo, const char* dir) {
    if (!dir || !photo) return -1;
    char name[MAX_PATH], bmp[MAX_PATH];
    const bool fits = photoFileName(name, dir, "zp.wlt") && photoFileName(bmp, dir, "zp.bmp");
    std::FILE* file = fits ? g_pfnOpenPhotoFile(name, "wb+") : nullptr;
    if (!file) {
        qxWriteInfo(kLogInfo, "(%s) %s %s", TAG_GET_PIC, "fopen failed! ", fits ? name : dir);
        return -1;
    }
    if (!writePhotoRecord(file, photo)) {
        qxWriteInfo(kLogWarn, "(%s) %s %s", TAG_GET_PIC, "write failed! ", name);
        return -1;
    }
    if (!m_vendor.GetBmp) {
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
    const WorkerPlace place(WorkerIn::PhotoDecoder);
    int result = fpuGuarded(m_vendor.GetBmp, name, 1);
    if (result != 1) result = fpuGuarded(m_vendor.GetBmp, name, 2);
    if (result != 1) return -1;
    if (!fileExists(bmp)) {
        qxWriteInfo(kLogWarn, "(%s)id card image not exist! %s", TAG_GET_PIC, bmp);
        return -1;
    }
    return 0;
}

int QXIdCardImpl::makePhoto(const unsigned char* photo, cardtext::PhotoFingerprint& made) {
    made = cardtext::PhotoFingerprint();
    PhotoMutexLock lock(m_hPhotoMutex);
    if (!lock.ok()) return -1;
    if (getPic(photo, m_szTempPath) != 0) return -1;
    char bmp[MAX_PATH];
    if (!photoFileName(bmp, m_szTempPath, "zp.bmp")) return -1;
    made = fingerprintFile(bmp);
    return made.valid ? 0 : -1;
}

void QXIdCardImpl::deleteOwnPhoto() {
    char name[MAX_PATH];
    if (m_szTempPath[0] == '\0' || !m_photo.valid || !photoFileName(name, m_szTempPath, "zp.bmp")) return;
    PhotoMutexLock lock(m_hPhotoMutex);
    FileStamp stamp;
    if (lock.ok() && stampOf(name, stamp) && isThePhoto(name, stamp, m_photo)) DeleteFileA(name);
}

HBITMAP QXIdCardImpl::IdCardGetPhoto() {
    char name[MAX_PATH];
    if (!photoFileName(name, m_szTempPath, "zp.bmp")) {
        qxWriteInfo(kLogWarn, "(%s)id card image not exist! %s", TAG_GET_PHOTO, m_szTempPath);
        return nullptr;
    }
    cardtext::PhotoFingerprint current;
    {
        DataLock lock(m_csData);
        current = m_photo;
    }
    QxImage image = nullptr;
    {
        // The check and the load under the photo mutex: no other process
        // writes between them.
        PhotoMutexLock photoLock(m_hPhotoMutex);
        FileStamp stamp;
        if (!stampOf(name, stamp)) {
            qxWriteInfo(kLogWarn, "(%s)id card image not exist! %s", TAG_GET_PHOTO, name);
            return nullptr;
        }
        if (!photoLock.ok() || !isThePhoto(name, stamp, current)) {
            qxWriteInfo(kLogWarn, "(%s) %s %s", TAG_GET_PHOTO, "idcard image is not the current card's", name);
            return nullptr;
        }
        DataLock lock(m_csData);
        image = qxLoadImage(name, 0);
    }
    if (!image) {
        qxWriteInfo(kLogWarn, "(%s) %s %s", TAG_GET_PHOTO, "load idcard image failed", name);
        return nullptr;
    }
    whiten(image);
    HBITMAP bitmap = qxCreateDDB(image, 0);
    qxReleaseImage(image);
    return bitmap;
}
