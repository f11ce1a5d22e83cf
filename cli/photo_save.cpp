// photo_save.cpp - HBITMAP to BMP file.
#include "photo_save.h"

#include <cstdint>
#include <vector>

#include "bitmap_pixels.h"
#include "bmp_file.h"
#include "photo_data_url.h"
#include "text_win.h"

namespace idcard {

// Takes the size from GetObjectW, then has GetDIBits convert the bitmap to 24-bit rows, whatever
// its own depth. On false the outputs may already hold a size or partly filled pixels, so callers
// must not use them.
bool readBitmapPixels(HBITMAP bitmap, int* width, int* height, std::vector<std::uint8_t>* pixels) {
    BITMAP info = {};
    if (!GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return false;
    *width = info.bmWidth;
    *height = info.bmHeight;

    BITMAPINFO request = {};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = info.bmWidth;
    request.bmiHeader.biHeight = info.bmHeight;  // positive: bottom-up, as a BMP file stores it
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 24;
    request.bmiHeader.biCompression = BI_RGB;
    // GetDIBits fills rows padded to four bytes, so the buffer is sized by stride, not by width *
    // 3: a row 102 pixels wide has 306 bytes of colour and takes 308.
    pixels->assign(bmpStride(info.bmWidth) * static_cast<size_t>(info.bmHeight), 0);

    // A memory DC needs no display; GetDIBits only uses it for the palette.
    const HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return false;
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), pixels->data(), &request, DIB_RGB_COLORS);
    DeleteDC(dc);
    // GetDIBits returns the number of rows copied; fewer than the full height counts as failure.
    return rows == info.bmHeight;
}

namespace {

// Replaces a file already at `path`. CREATE_ALWAYS empties it on opening, so after a failed write
// the earlier contents are gone too.
bool writeFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    // The handle was opened without sharing, so it has to be closed before DeleteFileW can remove
    // a partly written file.
    CloseHandle(file);
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

const char kNoPhoto[] = "the library returned no photo (is WltRS.dll working?)";

}  // namespace

bool savePhotoDataUrl(const std::string& url, const std::wstring& path, std::string* error) {
    if (url.empty()) {
        *error = kNoPhoto;
        return false;
    }
    // An empty result stands for every failure on the way from URL to BMP, so one message covers
    // them all.
    const std::vector<std::uint8_t> file = bmpFileFromPngDataUrl(url);
    if (file.empty()) {
        *error = "the library's photo is not a PNG that can be read";
        return false;
    }
    if (!writeFile(path, file)) {
        *error = "cannot write " + wideToUtf8(path);
        return false;
    }
    return true;
}

bool saveCardPhoto(const RecognApi& api, const std::wstring& path, std::string* error) {
    const HBITMAP bitmap = api.GetIdCardPhoto();
    if (!bitmap) {
        *error = kNoPhoto;
        return false;
    }
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    const bool read = readBitmapPixels(bitmap, &width, &height, &pixels);
    // Deleted before `read` is checked, so the failure return does not leak it; from here on only
    // the copied pixels are used.
    DeleteObject(bitmap);  // the host owns every bitmap it receives
    if (!read) {
        *error = "the photo bitmap could not be read";
        return false;
    }
    const std::vector<std::uint8_t> file = makeBmpFile(width, height, pixels);
    if (file.empty()) {
        *error = "the photo has an unusable size";
        return false;
    }
    if (!writeFile(path, file)) {
        *error = "cannot write " + wideToUtf8(path);
        return false;
    }
    return true;
}

}  // namespace idcard
