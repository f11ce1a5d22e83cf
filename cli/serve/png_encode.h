// png_encode.h - a card photo as PNG bytes and as a data URL. Pure: the
// pixels arrive as the 24-bit bottom-up rows GetDIBits gives (blue, green,
// red; each row padded to 4 bytes), stb_image_write does the encoding.
#ifndef IDCARD_SERVE_PNG_ENCODE_H
#define IDCARD_SERVE_PNG_ENCODE_H

#include <cstdint>
#include <string>
#include <vector>

namespace idcard {
namespace serve {

// The PNG file, "" when the size is not positive or the rows are too short.
std::string pngFromBottomUpBgr(int width, int height, const std::vector<std::uint8_t>& rows);

// "data:image/png;base64,..." for PNG bytes.
std::string pngDataUrl(const std::string& png);

}  // namespace serve
}  // namespace idcard

#endif
