// photo_data_url.cpp - data URL to Base64 bytes to PNG pixels to BMP file.
#include "photo_data_url.h"

#include <cstddef>

#include "bmp_file.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace idcard {
namespace {

const char kPrefix[] = "data:image/png;base64,";
// A card photo is about a hundred pixels each way.
const int kMaxSide = 4096;

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// RFC 4648 Base64 with its padding; false for any other character, a length
// that is not a multiple of four, or padding anywhere but the end.
bool base64Decode(const std::string& text, std::size_t from, std::string* bytes) {
    const std::size_t length = text.size() - from;
    if (length == 0 || length % 4 != 0) return false;
    bytes->clear();
    bytes->reserve(length / 4 * 3);
    for (std::size_t at = from; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[at + k];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
            } else if (padding > 0 || (v[k] = base64Value(c)) < 0) {
                return false;
            }
        }
        const unsigned long group = (static_cast<unsigned long>(v[0]) << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        bytes->push_back(static_cast<char>((group >> 16) & 0xFF));
        if (padding < 2) bytes->push_back(static_cast<char>((group >> 8) & 0xFF));
        if (padding < 1) bytes->push_back(static_cast<char>(group & 0xFF));
    }
    return true;
}

}  // namespace

bool pixelsFromPngDataUrl(const std::string& url, int* width, int* height, std::vector<std::uint8_t>* rgb) {
    const std::size_t prefixLength = sizeof kPrefix - 1;
    std::string png;
    if (url.compare(0, prefixLength, kPrefix) != 0 || !base64Decode(url, prefixLength, &png)) return false;
    if (png.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const auto* data = reinterpret_cast<const stbi_uc*>(png.data());
    const int size = static_cast<int>(png.size());

    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, size, &w, &h, &channels) || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return false;
    stbi_uc* decoded = stbi_load_from_memory(data, size, &w, &h, &channels, 3);
    if (!decoded) return false;
    rgb->assign(decoded, decoded + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    stbi_image_free(decoded);
    *width = w;
    *height = h;
    return true;
}

std::vector<std::uint8_t> bmpFileFromPngDataUrl(const std::string& url) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    if (!pixelsFromPngDataUrl(url, &width, &height, &rgb)) return {};

    // PNG rows run top-down in red, green, blue; a BMP file's bottom-up in
    // blue, green, red, each padded to four bytes.
    const std::size_t stride = bmpStride(width);
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height), 0);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* from = rgb.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 3;
        std::uint8_t* to = pixels.data() + static_cast<std::size_t>(height - 1 - row) * stride;
        for (int x = 0; x < width; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return makeBmpFile(width, height, pixels);
}

}  // namespace idcard
