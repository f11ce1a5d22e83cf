// bmp_fixture.h - small BMP files for photo tests (bmp_bytes.h), and the
// pixels of a bitmap handle read back with GetDIBits.
#ifndef RECOGN_TEST_BMP_FIXTURE_H
#define RECOGN_TEST_BMP_FIXTURE_H

#include <windows.h>

#include <cstdint>
#include <vector>

#include "bmp_bytes.h"

namespace bmpfixture {

// The bitmap's pixels as 32-bit colour, rows top-down.
inline bool readBitmap(HBITMAP bitmap, Pixels& out) {
    BITMAP info{};
    if (!bitmap || GetObjectA(bitmap, sizeof info, &info) == 0) return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = info.bmWidth;
    // The negative height makes GetDIBits deliver rows top-down, matching Pixels without a flip.
    bi.bmiHeader.biHeight = -info.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    // Four bytes per pixel keep every row aligned, so no padding has to be skipped.
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(info.bmWidth) * info.bmHeight * 4);
    HDC dc = GetDC(nullptr);
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), bgra.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // A partial copy counts as failure. The bitmap stays the caller's to delete either way.
    if (rows != info.bmHeight) return false;
    out.width = info.bmWidth;
    out.height = info.bmHeight;
    out.rgb.clear();
    for (std::size_t i = 0; i < bgra.size(); i += 4) out.rgb.push_back(Rgb{bgra[i + 2], bgra[i + 1], bgra[i]});
    return true;
}

}  // namespace bmpfixture

#endif
