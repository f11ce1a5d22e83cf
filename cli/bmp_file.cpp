// bmp_file.cpp - BMP file assembly.
#include "bmp_file.h"

namespace idcard {
namespace {

const std::uint32_t kFileHeaderSize = 14;
const std::uint32_t kInfoHeaderSize = 40;
// Pixels per metre for 96 dots per inch, what Windows writes by default.
const std::uint32_t kPixelsPerMetre = 3780;
// Beyond this a photo is not a card photo; also keeps the sizes in 32 bits.
const int kMaxSide = 16384;

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

std::size_t bmpStride(int width) {
    return width > 0 ? (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4 : 0;
}

std::vector<std::uint8_t> makeBmpFile(int width, int height, const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> out;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return out;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(bmpStride(width) * static_cast<std::size_t>(height));
    if (pixels.size() < imageSize) return out;

    const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize;
    out.reserve(offset + imageSize);
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    put32(out, offset + imageSize);  // file size
    put32(out, 0);                   // two reserved words
    put32(out, offset);              // pixel data offset
    // BITMAPINFOHEADER
    put32(out, kInfoHeaderSize);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));  // positive: bottom-up
    put16(out, 1);                                   // planes
    put16(out, 24);                                  // bits per pixel
    put32(out, 0);                                   // BI_RGB
    put32(out, imageSize);
    put32(out, kPixelsPerMetre);
    put32(out, kPixelsPerMetre);
    put32(out, 0);  // colours used
    put32(out, 0);  // important colours
    out.insert(out.end(), pixels.begin(), pixels.begin() + imageSize);
    return out;
}

}  // namespace idcard
