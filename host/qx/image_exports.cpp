// image_exports.cpp - the image functions of qx.dll: load a BMP file, query
// it, reach its pixels, release it; and the load/release counts for tests.
#define QX_BUILDING_DLL
#include "qx_api.h"
#include "qx_capture.h"

#include <memory>
#include <vector>

#include "bmp_decode.h"
#include "file_read.h"
#include "image_store.h"

namespace {

// Headers and palette of the largest image the decoder accepts, plus slack.
constexpr std::size_t kMaxFileSize = bmp::kMaxBmpPixelBytes + 64 * 1024;

}  // namespace

extern "C" QxImage __cdecl qxLoadImage(const char* path, int /*flags*/) {
    try {
        std::vector<std::uint8_t> bytes;
        if (!qx::readWholeFile(path, kMaxFileSize, bytes)) return nullptr;
        auto bitmap = std::make_unique<qx::Bitmap>();
        if (bmp::decodeBmp(bytes.data(), bytes.size(), *bitmap) != bmp::BmpError::None) return nullptr;
        return qx::storeImage(std::move(bitmap));
    } catch (...) {
        return nullptr;
    }
}

extern "C" int __cdecl qxGetImageProperty(QxImage image, int code) {
    return qx::withImage(image, 0, [code](const qx::Bitmap& b) {
        switch (code) {
        case kImageWidth: return b.width;
        case kImageHeight: return b.height;
        case kImageBytesPerPixel: return b.bytesPerPixel;
        case kImageStride: return b.stride;
        default: return 0;
        }
    });
}

extern "C" unsigned char* __cdecl qxGetImageData(QxImage image) {
    return qx::withImage(image, static_cast<unsigned char*>(nullptr),
                         [](qx::Bitmap& b) { return b.pixels.data(); });
}

extern "C" int __cdecl qxReleaseImage(QxImage image) { return qx::releaseImage(image) ? 0 : -1; }

extern "C" void __cdecl qxGetImageCounts(int* loads, int* releases) {
    int l = 0;
    int r = 0;
    qx::imageCounts(l, r);
    if (loads != nullptr) *loads = l;
    if (releases != nullptr) *releases = r;
}
