// host_checks.cpp - bitmap hashes and qx.dll's image counts.
#include "host_checks.h"

#include <vector>

namespace bench {

// Gives a run values to compare over time: a hash of a bitmap's pixels and the image counts of the
// loaded qx.dll. GetDIBits converts the pixels to one 32-bit layout before they are hashed, and
// the bitmap must not be selected into a DC during that call.
std::uint64_t bitmapHash(HBITMAP bitmap, HDC dc) {
    BITMAP bm = {};
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return 0;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks for the rows from the top down.
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(bm.bmWidth) * bm.bmHeight * 4);
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &info, DIB_RGB_COLORS) !=
        bm.bmHeight)
        return 0;
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char b : pixels) h = (h ^ b) * 1099511628211ull;
    return h;
}

// Both counts stay -1 when qx.dll is not loaded or does not export the function.
std::pair<int, int> imageCounts() {
    int loads = -1, releases = -1;
    typedef void(__cdecl * CountsFn)(int*, int*);
    HMODULE qx = GetModuleHandleA("qx.dll");
    CountsFn counts =
        qx ? reinterpret_cast<CountsFn>(reinterpret_cast<void*>(GetProcAddress(qx, "qxGetImageCounts"))) : nullptr;
    if (counts) counts(&loads, &releases);
    return {loads, releases};
}

}  // namespace bench
