// bmp_bytes.h - small BMP files for photo tests, built and parsed in
// memory: 24-bit and 8-bit grey, rows padded as the format has them. Pure, so
// the native suites take them too.
#ifndef RECOGN_TEST_BMP_BYTES_H
#define RECOGN_TEST_BMP_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace bmpfixture {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Pixels {
    int width = 0, height = 0;
    std::vector<Rgb> rgb;  // rows top-down
    Rgb at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

inline void put16(std::string& s, std::uint16_t v) { s += char(v & 0xFF); s += char(v >> 8); }
inline void put32(std::string& s, std::uint32_t v) { for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF); }

inline std::string header(int width, int height, int bits, std::uint32_t paletteBytes, std::uint32_t imageBytes) {
    std::string s = "BM";
    put32(s, 14 + 40 + paletteBytes + imageBytes);
    put32(s, 0);
    put32(s, 14 + 40 + paletteBytes);
    put32(s, 40);
    put32(s, static_cast<std::uint32_t>(width));
    put32(s, static_cast<std::uint32_t>(height));  // positive: rows bottom-up
    put16(s, 1);
    put16(s, static_cast<std::uint16_t>(bits));
    put32(s, 0);
    put32(s, imageBytes);
    put32(s, 2835);
    put32(s, 2835);
    put32(s, bits == 8 ? 256 : 0);
    put32(s, 0);
    return s;
}

// A 24-bit bottom-up BMP of `pixels` (rows top-down), each row padded to four bytes.
inline std::string bmp24(const Pixels& p) {
    const int stride = (p.width * 3 + 3) & ~3;
    std::string s = header(p.width, p.height, 24, 0, static_cast<std::uint32_t>(stride * p.height));
    for (int y = p.height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < p.width; ++x) {
            const Rgb c = p.at(x, y);
            row += char(c.b);
            row += char(c.g);
            row += char(c.r);
        }
        row.resize(static_cast<std::size_t>(stride), '\0');
        s += row;
    }
    return s;
}

// An 8-bit bottom-up BMP with the grey palette (index i = grey i).
inline std::string bmp8Grey(int width, int height, const std::vector<std::uint8_t>& indexes) {
    const int stride = (width + 3) & ~3;
    std::string s = header(width, height, 8, 1024, static_cast<std::uint32_t>(stride * height));
    for (int i = 0; i < 256; ++i) {
        s += char(i);
        s += char(i);
        s += char(i);
        s += '\0';
    }
    for (int y = height - 1; y >= 0; --y) {
        std::string row(indexes.begin() + y * width, indexes.begin() + (y + 1) * width);
        row.resize(static_cast<std::size_t>(stride), '\0');
        s += row;
    }
    return s;
}

// The pixels of a 24-bit bottom-up BMP file as the simulated decoder writes it.
inline bool parseBmp24(const std::string& file, Pixels& out) {
    if (file.size() < 54 || file.compare(0, 2, "BM") != 0) return false;
    auto u32 = [&file](std::size_t at) {
        return std::uint32_t(std::uint8_t(file[at])) | std::uint32_t(std::uint8_t(file[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(file[at + 2])) << 16 | std::uint32_t(std::uint8_t(file[at + 3])) << 24;
    };
    const std::uint32_t offset = u32(10);
    const int width = static_cast<int>(u32(18)), height = static_cast<int>(u32(22));
    const int bits = std::uint8_t(file[28]) | std::uint8_t(file[29]) << 8;
    if (bits != 24 || width <= 0 || height <= 0) return false;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
    if (file.size() < offset + stride * height) return false;
    out.width = width;
    out.height = height;
    out.rgb.assign(static_cast<std::size_t>(width) * height, Rgb{0, 0, 0});
    for (int y = 0; y < height; ++y) {
        const std::size_t row = offset + stride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const std::size_t at = row + 3 * x;
            out.rgb[static_cast<std::size_t>(y) * width + x] =
                Rgb{std::uint8_t(file[at + 2]), std::uint8_t(file[at + 1]), std::uint8_t(file[at])};
        }
    }
    return true;
}

}  // namespace bmpfixture

#endif
