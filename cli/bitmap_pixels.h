// bitmap_pixels.h - reading a bitmap's pixels back as 24-bit colour, for the
// photo's BMP file (read) and its PNG (serve).
#ifndef IDCARD_BITMAP_PIXELS_H
#define IDCARD_BITMAP_PIXELS_H

#include <windows.h>

#include <cstdint>
#include <vector>

namespace idcard {

// The 24-bit bottom-up pixels of a bitmap (blue, green, red), rows padded to
// 4 bytes, through GetDIBits. False when the bitmap cannot be read.
bool readBitmapPixels(HBITMAP bitmap, int* width, int* height, std::vector<std::uint8_t>* pixels);

}  // namespace idcard

#endif
