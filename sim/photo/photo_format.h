// photo_format.h - the simulated reader's compact photo record and the bitmap
// it decodes to. Pure C++: the reader builds records with it, the simulated
// WltRS.dll decodes them, and tests run it without Windows.
//
// Record (1024 bytes, the size of a card's photo record):
//   0-3     magic "SIMP"
//   4       version, 1
//   5, 6    small image width 34, height 42
//   7       scale factor 3 (34 x 42 -> 102 x 126)
//   8-55    palette: 16 colours, R G B
//   56-769  pixels, rows top-down, two pixels a byte, left pixel in the high nibble
//   770-771 CRC-16/CCITT (poly 0x1021, init 0xFFFF) of bytes 0-769, low byte first
//   772-    zero
// Any other content (wrong magic, version, size, checksum or a nonzero tail)
// is not a photo of this format.
#ifndef SIM_PHOTO_FORMAT_H
#define SIM_PHOTO_FORMAT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace simphoto {

enum {
    kRecordSize = 1024,
    kSmallWidth = 34,
    kSmallHeight = 42,
    kScale = 3,
    kWidth = kSmallWidth * kScale,    // 102
    kHeight = kSmallHeight * kScale,  // 126
    kPaletteSize = 16,
    kVersion = 1,
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// The picture as the record holds it: palette indices, rows top-down.
struct SmallImage {
    std::array<Rgb, kPaletteSize> palette{};
    std::array<std::uint8_t, kSmallWidth * kSmallHeight> pixels{};  // each 0..15
};

using Record = std::array<std::uint8_t, kRecordSize>;

// Index values above 15 are stored as their low four bits.
Record encodeRecord(const SmallImage& image);

// False (and `out` untouched) when the bytes are not a record of this format.
bool decodeRecord(const std::uint8_t* record, std::size_t size, SmallImage& out);

// True-colour picture, rows top-down.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Every small pixel becomes a kScale x kScale block: 102 x 126.
Picture enlarge(const SmallImage& image);

// A complete 24-bit uncompressed BMP file, rows bottom-up, each padded to
// four bytes.
std::vector<std::uint8_t> makeBmpFile(const Picture& picture);

std::uint16_t crc16(const std::uint8_t* data, std::size_t size);

}  // namespace simphoto

#endif
