// ddb.cpp - qxCreateDDB: a device-dependent bitmap of an image, made on a
// display DC so it matches the screen the host paints on. The DC is made
// once and kept: making one per bitmap costs more than the bitmap itself.
#define QX_BUILDING_DLL
#include "qx_api.h"

#include <cstring>

#include "ddb.h"
#include "image_store.h"

namespace {

// BITMAPINFO with room for a full 8-bit colour table.
struct DibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

// Describes the stored rows as a top-down DIB: negative height, rows top
// first, each padded to 4 bytes exactly as the image keeps them.
void describe(const qx::Bitmap& b, DibInfo& info) {
    std::memset(&info, 0, sizeof info);
    info.header.biSize = sizeof info.header;
    info.header.biWidth = b.width;
    info.header.biHeight = -b.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(b.bytesPerPixel * 8);
    info.header.biCompression = BI_RGB;
    if (b.bytesPerPixel == 1) {
        info.header.biClrUsed = 256;
        std::memcpy(info.colors, b.palette.data(), sizeof info.colors);
    }
}

HDC g_hDisplayDc = nullptr;

// The display DC the bitmaps are made compatible with, made on first use.
// A memory DC would not do: a bitmap compatible with one is monochrome. The
// caller holds imageLock(), which also keeps GDI calls on the DC one at a
// time.
HDC displayDc() {
    if (g_hDisplayDc == nullptr) g_hDisplayDc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    return g_hDisplayDc;
}

// GDI expands the colour table itself with DIB_RGB_COLORS, so an 8-bit
// image reaches the screen format with its real colours.
HBITMAP makeDdb(const qx::Bitmap& b) {
    if (b.width <= 0 || b.height <= 0 || b.pixels.empty()) return nullptr;
    if (b.bytesPerPixel == 1 && b.palette.size() != 4 * 256) return nullptr;
    DibInfo info;
    describe(b, info);

    HDC screen = displayDc();
    if (screen == nullptr) return nullptr;
    // One call makes the bitmap and copies the rows in.
    return CreateDIBitmap(screen, &info.header, CBM_INIT, b.pixels.data(), reinterpret_cast<const BITMAPINFO*>(&info),
                          DIB_RGB_COLORS);
}

}  // namespace

extern "C" HBITMAP __cdecl qxCreateDDB(QxImage image, int /*flags*/) {
    // The image lock is held while GDI reads the pixels, so a release on
    // another thread cannot free them midway.
    return qx::withImage(image, static_cast<HBITMAP>(nullptr), [](const qx::Bitmap& b) {
        try {
            return makeDdb(b);
        } catch (...) {
            return static_cast<HBITMAP>(nullptr);
        }
    });
}

namespace qx {

void releaseDisplayDc() {
    ScopedLock lock(imageLock());
    if (g_hDisplayDc != nullptr) DeleteDC(g_hDisplayDc);
    g_hDisplayDc = nullptr;
}

}  // namespace qx
