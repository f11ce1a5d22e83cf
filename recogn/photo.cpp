// photo.cpp - the card's photo: the record becomes "zp.wlt" and, through the
// vendor's decoder, "zp.bmp" in the temp directory; the host gets that file
// as a bitmap with its near-white background turned pure white.
#include <cstdio>

#include "QXIdCardImpl.h"
#include "data_lock.h"
#include "log_tags.h"
#include "photo_file.h"
#include "qx_api.h"

namespace {

// dir + file into a MAX_PATH buffer; false when it does not fit.
bool photoFileName(char (&out)[MAX_PATH], const char* dir, const char* file) {
    const int n = std::snprintf(out, sizeof out, "%s%s", dir, file);
    return n > 0 && n < static_cast<int>(sizeof out);
}

bool fileExists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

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

bool writePhotoRecord(std::FILE* file, const unsigned char* record) {
    const bool written = std::fwrite(record, 1, kPhotoRecordSize, file) == static_cast<std::size_t>(kPhotoRecordSize);
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

int QXIdCardImpl::getPic(const unsigned char* photo, const char* dir) {
    if (!dir || !photo) return -1;
    char name[MAX_PATH];
    const bool fits = photoFileName(name, dir, "zp.wlt");
    std::FILE* file = fits ? std::fopen(name, "wb+") : nullptr;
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
    int result = m_vendor.GetBmp(name, 1);
    if (result != 1) result = m_vendor.GetBmp(name, 2);
    return result == 1 ? 0 : -1;
}

HBITMAP QXIdCardImpl::IdCardGetPhoto() {
    char name[MAX_PATH];
    const bool fits = photoFileName(name, m_szTempPath, "zp.bmp");
    if (!fits || !fileExists(name)) {
        qxWriteInfo(kLogWarn, "(%s)id card image not exist! %s", TAG_GET_PHOTO, fits ? name : m_szTempPath);
        return nullptr;
    }
    QxImage image;
    {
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
