// png_encode.cpp - 24-bit rows to PNG through stb_image_write, in memory.
#include "png_encode.h"

#include <cstddef>

#include "base64.h"
#include "bmp_file.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace idcard {
namespace serve {
namespace {

// Largest side accepted: a card photo is about a hundred pixels each way.
const int kMaxSide = 4096;

void appendToString(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

std::string pngFromBottomUpBgr(int width, int height, const std::vector<std::uint8_t>& rows) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return std::string();
    const std::size_t stride = bmpStride(width);
    if (rows.size() < stride * static_cast<std::size_t>(height)) return std::string();

    // Top-down red, green, blue, as PNG stores it.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = rows.data() + stride * static_cast<std::size_t>(height - 1 - y);
        std::uint8_t* to = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            to[x * 3] = from[x * 3 + 2];
            to[x * 3 + 1] = from[x * 3 + 1];
            to[x * 3 + 2] = from[x * 3];
        }
    }
    std::string png;
    if (!stbi_write_png_to_func(appendToString, &png, width, height, 3, rgb.data(), width * 3)) return std::string();
    return png;
}

std::string pngDataUrl(const std::string& png) { return "data:image/png;base64," + base64Encode(png); }

}  // namespace serve
}  // namespace idcard
