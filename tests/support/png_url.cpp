// png_url.cpp - a photo data URL's pixels through idcard.exe's own decoder
// (cli/photo_data_url.h), as the tests compare them.
#include "png_url.h"

#include <cstdint>
#include <vector>

#include "photo_data_url.h"

namespace testsupport {

bool pngUrlPixels(const std::string& url, bmpfixture::Pixels& out) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    if (!idcard::pixelsFromPngDataUrl(url, &width, &height, &rgb)) return false;
    out.width = width;
    out.height = height;
    out.rgb.clear();
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) out.rgb.push_back(bmpfixture::Rgb{rgb[i], rgb[i + 1], rgb[i + 2]});
    return true;
}

}  // namespace testsupport
