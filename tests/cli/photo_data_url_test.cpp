// photo_data_url_test.cpp - the photo of index 28 (a PNG data URL) as the BMP
// file "idcard read" saves: the PNG's exact pixels, in a BMP's order; and
// anything that is not a whole, small PNG data URL refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "photo_data_url.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace idcard {
namespace {

std::string base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        unsigned long group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

void append(void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); }

// A PNG of `width` x `height` RGB pixels, rows top-down.
std::string png(int width, int height, const std::vector<uint8_t>& rgb) {
    std::string out;
    stbi_write_png_to_func(append, &out, width, height, 3, rgb.data(), width * 3);
    return out;
}

const std::string kPrefix = "data:image/png;base64,";

// Odd width, so that each BMP row carries padding; every pixel different.
TEST(PhotoDataUrl, GivesThePngsPixelsAsABmpFile) {
    const int width = 3, height = 2;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; ++i)
        for (int channel = 0; channel < 3; ++channel) rgb.push_back(static_cast<uint8_t>(40 * i + channel));
    // Expected: bottom row first, blue green red, rows padded to 4 bytes.
    std::vector<uint8_t> pixels(bmpStride(width) * height, 0);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < 3; ++channel)
                pixels[static_cast<std::size_t>(height - 1 - row) * bmpStride(width) + static_cast<std::size_t>(3 * x + channel)] =
                    rgb[static_cast<std::size_t>((row * width + x) * 3 + 2 - channel)];
    EXPECT_EQ(bmpFileFromPngDataUrl(kPrefix + base64(png(width, height, rgb))), makeBmpFile(width, height, pixels));
}

TEST(PhotoDataUrl, RefusesWhatIsNotASmallPngDataUrl) {
    const std::string good = base64(png(2, 2, std::vector<uint8_t>(12, 200)));
    ASSERT_FALSE(bmpFileFromPngDataUrl(kPrefix + good).empty());
    const struct {
        const char* what;
        std::string url;
    } cases[] = {
        {"empty", ""},
        {"another type", "data:image/bmp;base64," + good},
        {"no Base64", "data:image/png," + good},
        {"prefix alone", kPrefix},
        {"a character outside Base64", kPrefix + good.substr(0, 8) + "*" + good.substr(9)},
        {"a line break inside", kPrefix + good.substr(0, 8) + "\n" + good.substr(8)},
        {"length not a multiple of four", kPrefix + good.substr(0, good.size() - 1)},
        {"padding inside", kPrefix + "AA==" + good},
        {"cut short", kPrefix + good.substr(0, good.size() / 2 / 4 * 4)},
        {"not a PNG", kPrefix + base64("BM not a png at all")},
        {"wider than a photo could be", kPrefix + base64(png(4097, 1, std::vector<uint8_t>(std::size_t{4097} * 3, 1)))},
    };
    for (const auto& c : cases) EXPECT_TRUE(bmpFileFromPngDataUrl(c.url).empty()) << c.what;
}

}  // namespace
}  // namespace idcard
