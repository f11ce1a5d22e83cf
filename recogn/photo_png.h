// photo_png.h - the photo as the host sees it, in memory: the decoder's bitmap
// with its near-white background turned pure white, as a PNG. Pure: no
// Windows calls here.
#ifndef RECOGN_PHOTO_PNG_H
#define RECOGN_PHOTO_PNG_H

#include <cstddef>
#include <string>
#include <vector>

namespace cardtext {

// Pixels brighter than 240 in every channel become pure white: with 3 bytes
// per pixel all three must be, with any other size each byte on its own.
// Rows of `stride` bytes from `pixels`; a width or row count of 0 or less
// visits nothing.
void whitenPixels(unsigned char* pixels, int width, int rows, int stride, int bytesPerPixel);

// "data:image/png;base64,..." of a BMP file's pixels after whitenPixels; ""
// when the bytes are no BMP the library reads (24 bits, or 8 with a palette,
// uncompressed) or the image is larger than any photo.
std::string photoPngDataUrl(const std::vector<unsigned char>& bmp);

// RFC 4648 base64 with padding.
std::string base64Encode(const unsigned char* bytes, std::size_t size);

}  // namespace cardtext

#endif
