// photo_png.cpp - BMP bytes to a whitened PNG data URL (stb_image_write).
#include "photo_png.h"

#include <cstdint>
#include <new>

#include "bmp_decode.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace cardtext {

namespace {

// A card photo is about a hundred pixels each way.
const int kMaxSide = 4096;

// Every row with the "Sub" filter rather than the best of the five per row:
// half the time for a few per cent more bytes, since a card's PNG is made
// while a host or a page waits for the card. Set once, before any thread.
[[maybe_unused]] const bool kPngFilterSet = (stbi_write_force_png_filter = 1, true);

void appendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

void whitenPixels(unsigned char* pixels, int width, int rows, int stride, int bytesPerPixel) {
    if (!pixels) return;
    for (int r = 0; r < rows; ++r) {
        unsigned char* p = pixels + static_cast<long long>(r) * stride;
        for (int x = 0; x < width; ++x) {
            if (bytesPerPixel == 3) {
                if (p[0] > 240 && p[1] > 240 && p[2] > 240) p[0] = p[1] = p[2] = 255;
                p += 3;
            } else {
                if (*p > 240) *p = 255;
                p += 1;
            }
        }
    }
}

std::string photoPngDataUrl(const std::vector<unsigned char>& bmpBytes) {
    bmp::Bitmap image;
    try {
        if (bmp::decodeBmp(bmpBytes.data(), bmpBytes.size(), image) != bmp::BmpError::None) return std::string();
    } catch (const std::bad_alloc&) {
        return std::string();
    }
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxSide || image.height > kMaxSide) return std::string();
    whitenPixels(image.pixels.data(), image.width, image.height, image.stride, image.bytesPerPixel);

    // Top row first, red, green, blue: as PNG stores it. An 8-bit image shows
    // its palette's colours, as its bitmap does.
    const std::size_t width = static_cast<std::size_t>(image.width);
    std::vector<std::uint8_t> rgb(width * static_cast<std::size_t>(image.height) * 3);
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        const std::uint8_t* from = image.pixels.data() + y * static_cast<std::size_t>(image.stride);
        std::uint8_t* to = rgb.data() + y * width * 3;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* bgr = image.bytesPerPixel == 3 ? from + x * 3 : image.palette.data() + static_cast<std::size_t>(from[x]) * 4;
            to[x * 3] = bgr[2];
            to[x * 3 + 1] = bgr[1];
            to[x * 3 + 2] = bgr[0];
        }
    }
    std::string png;
    if (!stbi_write_png_to_func(appendTo, &png, image.width, image.height, 3, rgb.data(), image.width * 3))
        return std::string();
    return "data:image/png;base64," + base64Encode(reinterpret_cast<const unsigned char*>(png.data()), png.size());
}

std::string base64Encode(const unsigned char* bytes, std::size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const unsigned b0 = bytes[i], b1 = i + 1 < size ? bytes[i + 1] : 0, b2 = i + 2 < size ? bytes[i + 2] : 0;
        const unsigned triple = b0 << 16 | b1 << 8 | b2;
        out += kDigits[triple >> 18 & 63];
        out += kDigits[triple >> 12 & 63];
        out += i + 1 < size ? kDigits[triple >> 6 & 63] : '=';
        out += i + 2 < size ? kDigits[triple & 63] : '=';
    }
    return out;
}

}  // namespace cardtext
