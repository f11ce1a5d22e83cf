// photo_format.cpp - encoding and decoding of the compact photo record and
// the BMP file writer. See photo_format.h for the layout.
#include "photo_format.h"

#include <cstring>

namespace simphoto {

namespace {

// Packs a small palette picture into a fixed-size record and turns such a record back into a
// full-size bitmap file. encodeRecord and decodeRecord share the offsets below, so a change of
// layout reaches both. On the way back decodeRecord checks and unpacks the bytes, enlarge replaces
// indices with colours, and makeBmpFile lays the result out as a file. The functions share no
// changing state.
const std::uint8_t kMagic[4] = {'S', 'I', 'M', 'P'};
// Each offset builds on the one before: 8 + 48 = 56, 56 + 714 = 770, 770 + 2 = 772. The remaining
// 252 bytes of the record are the zero tail.
enum {
    kPaletteOffset = 8,
    kPixelOffset = kPaletteOffset + 3 * kPaletteSize,              // 56
    kPixelBytes = kSmallWidth * kSmallHeight / 2,                    // 714
    kCrcOffset = kPixelOffset + kPixelBytes,                         // 770
    kUsedBytes = kCrcOffset + 2,                                     // 772
};
static_assert(kSmallWidth % 2 == 0, "two pixels a byte need an even width");
static_assert(static_cast<int>(kUsedBytes) <= static_cast<int>(kRecordSize), "the record must fit its 1024 bytes");

void putLe16(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    v[at] = static_cast<std::uint8_t>(x);
    v[at + 1] = static_cast<std::uint8_t>(x >> 8);
}

void putLe32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    putLe16(v, at, x & 0xFFFF);
    putLe16(v, at + 2, x >> 16);
}

}  // namespace

std::uint16_t crc16(const std::uint8_t* data, std::size_t size) {
    // Empty input returns this start value unchanged.
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte enters at the top of the register, because the loop below shifts the highest
        // bit out first.
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

Record encodeRecord(const SmallImage& image) {
    // The braces zero the whole record, and decodeRecord rejects one whose tail is not zero.
    Record r{};
    std::memcpy(r.data(), kMagic, sizeof kMagic);
    r[4] = kVersion;
    r[5] = kSmallWidth;
    r[6] = kSmallHeight;
    r[7] = kScale;
    for (int i = 0; i < kPaletteSize; ++i) {
        r[kPaletteOffset + 3 * i] = image.palette[i].r;
        r[kPaletteOffset + 3 * i + 1] = image.palette[i].g;
        r[kPaletteOffset + 3 * i + 2] = image.palette[i].b;
    }
    for (int i = 0; i < kPixelBytes; ++i) {
        // The mask keeps a large index out of its neighbour's half: left 0x1A and right 0x05 are
        // stored as 0xA5.
        const std::uint8_t left = image.pixels[2 * i] & 0x0F;
        const std::uint8_t right = image.pixels[2 * i + 1] & 0x0F;
        r[kPixelOffset + i] = static_cast<std::uint8_t>(left << 4 | right);
    }
    // Computed last, as it covers the header, palette and pixels written above.
    const std::uint16_t crc = crc16(r.data(), kCrcOffset);
    r[kCrcOffset] = static_cast<std::uint8_t>(crc);
    r[kCrcOffset + 1] = static_cast<std::uint8_t>(crc >> 8);
    return r;
}

bool decodeRecord(const std::uint8_t* record, std::size_t size, SmallImage& out) {
    // Must come before any byte is read. A longer buffer is accepted, but only its first 1024
    // bytes count.
    if (record == nullptr || size < kRecordSize)
        return false;
    if (std::memcmp(record, kMagic, sizeof kMagic) != 0 || record[4] != kVersion ||
        record[5] != kSmallWidth || record[6] != kSmallHeight || record[7] != kScale)
        return false;
    // Low byte first, as encodeRecord stores it: 0x34 then 0x12 reads as 0x1234.
    const std::uint16_t crc = static_cast<std::uint16_t>(record[kCrcOffset] | record[kCrcOffset + 1] << 8);
    if (crc != crc16(record, kCrcOffset))
        return false;
    for (std::size_t i = kUsedBytes; i < kRecordSize; ++i)
        if (record[i] != 0)
            return false;

    SmallImage image;
    for (int i = 0; i < kPaletteSize; ++i) {
        image.palette[i].r = record[kPaletteOffset + 3 * i];
        image.palette[i].g = record[kPaletteOffset + 3 * i + 1];
        image.palette[i].b = record[kPaletteOffset + 3 * i + 2];
    }
    for (int i = 0; i < kPixelBytes; ++i) {
        image.pixels[2 * i] = record[kPixelOffset + i] >> 4;
        image.pixels[2 * i + 1] = record[kPixelOffset + i] & 0x0F;
    }
    out = image;
    return true;
}

Picture enlarge(const SmallImage& image) {
    Picture p;
    p.width = kWidth;
    p.height = kHeight;
    p.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Integer division maps each 3 x 3 block to one small pixel: x = 100, y = 50 gives 16
            // * 34 + 33 = 577. The mask keeps the index within the 16 palette entries.
            const std::uint8_t index = image.pixels[(y / kScale) * kSmallWidth + x / kScale] & 0x0F;
            p.pixels[static_cast<std::size_t>(y) * kWidth + x] = image.palette[index];
        }
    return p;
}

std::vector<std::uint8_t> makeBmpFile(const Picture& picture) {
    // A negative size counts as zero, which leaves a file of just the 54 header bytes.
    const std::size_t w = picture.width > 0 ? static_cast<std::size_t>(picture.width) : 0;
    const std::size_t h = picture.height > 0 ? static_cast<std::size_t>(picture.height) : 0;
    // Rounds a row up to a multiple of four: width 102 needs 306 bytes and gets 308.
    const std::size_t stride = (w * 3 + 3) / 4 * 4;
    const std::size_t headers = 14 + 40;
    const std::size_t imageBytes = stride * h;
    // The zero fill also supplies the row padding and the header fields not set below, among them
    // compression, where 0 means uncompressed.
    std::vector<std::uint8_t> f(headers + imageBytes, 0);

    f[0] = 'B';
    f[1] = 'M';
    putLe32(f, 2, static_cast<std::uint32_t>(f.size()));
    putLe32(f, 10, static_cast<std::uint32_t>(headers));  // pixel data offset
    putLe32(f, 14, 40);                                  // BITMAPINFOHEADER size
    putLe32(f, 18, static_cast<std::uint32_t>(w));
    putLe32(f, 22, static_cast<std::uint32_t>(h));       // positive: bottom-up
    putLe16(f, 26, 1);                                   // planes
    putLe16(f, 28, 24);                                  // bits per pixel
    putLe32(f, 34, static_cast<std::uint32_t>(imageBytes));
    putLe32(f, 38, 2835);                                // 72 dpi
    putLe32(f, 42, 2835);

    if (picture.pixels.size() < w * h)
        return f;  // a malformed picture stays a black bitmap of its size
    for (std::size_t row = 0; row < h; ++row) {
        const std::size_t y = h - 1 - row;  // the file's first row is the picture's last
        std::uint8_t* out = &f[headers + row * stride];
        for (std::size_t x = 0; x < w; ++x) {
            const Rgb& c = picture.pixels[y * w + x];
            // BMP stores each pixel as blue, green, red.
            out[3 * x] = c.b;
            out[3 * x + 1] = c.g;
            out[3 * x + 2] = c.r;
        }
    }
    return f;
}

}  // namespace simphoto
