// photo_data_url.h - the photo of recogn.dll's whole card with its photo
// (index 28), a "data:image/png;base64,..." URL, as the bytes of a 24-bit BMP
// file: what "idcard read" saves. Pure (stb_image for the PNG).
#ifndef IDCARD_PHOTO_DATA_URL_H
#define IDCARD_PHOTO_DATA_URL_H

#include <cstdint>
#include <string>
#include <vector>

namespace idcard {

// The pixels of the PNG the URL holds: width x height, rows top-down, red,
// green and blue a byte each. False when the text is not a PNG data URL in
// Base64, the PNG does not decode, or it is larger than a card photo could be
// (4096 pixels each way).
bool pixelsFromPngDataUrl(const std::string& url, int* width, int* height, std::vector<std::uint8_t>* rgb);

// The BMP file of those pixels, exactly; empty where the above is false.
std::vector<std::uint8_t> bmpFileFromPngDataUrl(const std::string& url);

}  // namespace idcard

#endif
