// png_url.cpp - base64 and PNG decoding (stb_image) of a photo data URL.
#include "png_url.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace testsupport {

bool pngUrlPixels(const std::string& url, bmpfixture::Pixels& out) {
    const std::string prefix = "data:image/png;base64,";
    if (url.compare(0, prefix.size(), prefix) != 0) return false;
    std::string png;
    int bits = 0, count = 0;
    for (std::size_t i = prefix.size(); i < url.size() && url[i] != '='; ++i) {
        const char c = url[i];
        const int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                      : c >= 'a' && c <= 'z' ? c - 'a' + 26
                      : c >= '0' && c <= '9' ? c - '0' + 52
                      : c == '+'             ? 62
                      : c == '/'             ? 63
                                             : -1;
        if (v < 0) return false;
        bits = (bits << 6 | v) & 0xFFFFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            png += static_cast<char>(bits >> count & 0xFF);
        }
    }
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                               static_cast<int>(png.size()), &w, &h, &channels, 3);
    if (!rgb) return false;
    out.width = w;
    out.height = h;
    out.rgb.clear();
    for (int i = 0; i < w * h; ++i) out.rgb.push_back(bmpfixture::Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
    stbi_image_free(rgb);
    return true;
}

}  // namespace testsupport
