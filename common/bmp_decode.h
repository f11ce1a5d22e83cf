// bmp_decode.h - turns the bytes of an uncompressed BMP file into an image.
//
// Pure byte work, no Windows header: it can be tested and fuzzed on its own.
// Read: BITMAPFILEHEADER followed by a BITMAPINFOHEADER or a larger header
// (V4, V5), 24 bits per pixel or 8 bits with a palette, no compression, rows
// stored bottom-up (positive height) or top-down (negative height).
#ifndef COMMON_BMP_DECODE_H
#define COMMON_BMP_DECODE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmp {

// Sizes beyond these are taken as a broken or hostile file.
constexpr std::int32_t kMaxBmpDimension = 32768;
constexpr std::size_t kMaxBmpPixelBytes = std::size_t{256} * 1024 * 1024;

// An image in memory. Rows are kept top row first whatever the file's
// order; each row is `stride` bytes (the BMP row size, padded to 4 bytes).
// 24-bit pixels are blue, green, red; 8-bit pixels are palette indexes.
struct Bitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;  // number of rows, always positive
    std::int32_t bytesPerPixel = 0;  // 3 or 1
    std::int32_t stride = 0;
    std::vector<std::uint8_t> pixels;  // stride * height bytes
    // 8-bit only: 256 entries of blue, green, red, 0. Entries the file does
    // not define are black.
    std::vector<std::uint8_t> palette;
};

enum class BmpError {
    None,
    TooShort,      // shorter than the headers, palette or pixel rows need
    NotBmp,        // no "BM" signature
    BadHeader,     // header size, planes or offsets that make no sense
    Unsupported,   // another bit depth, compression or a core header
    TooLarge,      // dimensions beyond the limits above
};

// Fills out and returns BmpError::None, or returns why the bytes are not a
// readable BMP (out is then unspecified). Every size is checked against
// `size` before it is used. May throw std::bad_alloc.
BmpError decodeBmp(const std::uint8_t* data, std::size_t size, Bitmap& out);

// Bytes of one stored row: width * bits rounded up to a multiple of 4 bytes.
std::size_t bmpStride(std::int32_t width, int bitsPerPixel);

}  // namespace bmp

#endif
