// bmp_decode.cpp - BMP headers checked field by field against the file length.
#include "bmp_decode.h"

#include <cstring>

namespace bmp {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr std::uint32_t kMaxHeaderSize = 1024;  // V5 is 124; leave room for newer ones
constexpr std::uint32_t kBiRgb = 0;
constexpr std::size_t kPaletteEntries = 256;

// BMP numbers are little-endian. Putting them together byte by byte works at any alignment and on
// any host byte order.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more shifted by
// 24 would overflow a signed int.
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Copies the bit pattern instead of converting the value, so FF FF FF FF reads as -1; negative
// heights depend on this.
std::int32_t i32(const std::uint8_t* p) {
    const std::uint32_t v = u32(p);
    std::int32_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

}  // namespace

// Width must be positive, since a negative one would turn into a huge unsigned number. Example: 5
// pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes, one of them padding.
std::size_t bmpStride(std::int32_t width, int bitsPerPixel) {
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel);
    return static_cast<std::size_t>((bits + 31) / 32 * 4);
}

BmpError decodeBmp(const std::uint8_t* data, std::size_t size, Bitmap& out) {
    // These 54 bytes cover every fixed header field read below, so those reads need no check of
    // their own.
    if (data == nullptr || size < kFileHeaderSize + kInfoHeaderSize) return BmpError::TooShort;
    if (data[0] != 'B' || data[1] != 'M') return BmpError::NotBmp;

    const std::uint64_t pixelOffset = u32(data + 10);
    const std::uint8_t* info = data + kFileHeaderSize;
    const std::uint32_t headerSize = u32(info);
    if (headerSize == 12) return BmpError::Unsupported;  // OS/2 core header
    if (headerSize < kInfoHeaderSize || headerSize > kMaxHeaderSize) return BmpError::BadHeader;
    // A header longer than 40 bytes must also fit, as the palette is located from its end.
    if (kFileHeaderSize + headerSize > size) return BmpError::TooShort;

    const std::int32_t width = i32(info + 4);
    const std::int32_t rawHeight = i32(info + 8);
    const std::uint16_t planes = u16(info + 12);
    const std::uint16_t bits = u16(info + 14);
    const std::uint32_t compression = u32(info + 16);
    const std::uint32_t colorsUsed = u32(info + 32);

    if (planes != 1) return BmpError::BadHeader;
    if (bits != 24 && bits != 8) return BmpError::Unsupported;
    if (compression != kBiRgb) return BmpError::Unsupported;
    // INT32_MIN has no positive counterpart in 32 bits, so it has to be refused before the
    // negation below.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return BmpError::BadHeader;
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    if (width > kMaxBmpDimension || height > kMaxBmpDimension) return BmpError::TooLarge;

    const std::size_t stride = bmpStride(width, bits);
    // Computed in 64 bits: at the largest dimensions, 98304 * 32768 bytes would still be below 4
    // GiB, but a signed 32-bit product would overflow.
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height);
    if (pixelBytes > kMaxBmpPixelBytes) return BmpError::TooLarge;

    // The palette follows the header; the pixel rows follow the palette.
    std::uint64_t tableEnd = kFileHeaderSize + headerSize;
    std::size_t colors = 0;
    if (bits == 8) {
        // A count of zero stands for the full 256 colours. With a 40-byte header the table then
        // ends at 14 + 40 + 1024 = 1078.
        colors = colorsUsed == 0 ? kPaletteEntries : colorsUsed;
        if (colors > kPaletteEntries) return BmpError::BadHeader;
        tableEnd += 4u * colors;
    }
    if (tableEnd > size) return BmpError::TooShort;
    // A gap between palette and pixels is accepted, an overlap is not.
    if (pixelOffset < tableEnd) return BmpError::BadHeader;
    // Both terms are 64-bit and bounded, so the sum cannot wrap round and slip under size.
    if (pixelOffset + pixelBytes > size) return BmpError::TooShort;

    // Every refusal returns above this line, so out is first written once all sizes are known to
    // fit.
    out.width = width;
    out.height = height;
    out.bytesPerPixel = bits / 8;
    out.stride = static_cast<std::int32_t>(stride);
    out.pixels.assign(static_cast<std::size_t>(pixelBytes), 0);
    const std::uint8_t* rows = data + pixelOffset;
    for (std::int32_t r = 0; r < height; ++r) {
        // In a bottom-up file of 3 rows, output row 0 comes from file row 2. Rows are copied
        // whole, padding included.
        const std::int32_t fileRow = topDown ? r : height - 1 - r;
        std::memcpy(out.pixels.data() + static_cast<std::size_t>(r) * stride,
                    rows + static_cast<std::size_t>(fileRow) * stride, stride);
    }

    // Drops the palette of an earlier image when the caller reuses out for a 24-bit file.
    out.palette.clear();
    if (bits == 8) {
        // Always the full 256 entries, so any pixel byte is a valid index even if the file defines
        // fewer colours. The fourth byte of each entry stays 0, whatever the file holds there.
        out.palette.assign(4 * kPaletteEntries, 0);
        const std::uint8_t* table = data + kFileHeaderSize + headerSize;
        for (std::size_t i = 0; i < colors; ++i) {
            out.palette[4 * i + 0] = table[4 * i + 0];
            out.palette[4 * i + 1] = table[4 * i + 1];
            out.palette[4 * i + 2] = table[4 * i + 2];
        }
    }
    return BmpError::None;
}

}  // namespace bmp
