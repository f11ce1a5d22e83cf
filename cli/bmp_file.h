// bmp_file.h - the bytes of a BMP file for a 24-bit picture. Pure: the file
// and info headers are written field by field, little-endian, so the layout
// does not depend on a platform's structures.
#ifndef IDCARD_BMP_FILE_H
#define IDCARD_BMP_FILE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace idcard {

// Bytes per row of a 24-bit picture: 3 per pixel, padded to 4.
std::size_t bmpStride(int width);

// A complete BMP file (BITMAPFILEHEADER, BITMAPINFOHEADER, pixels) for a
// 24-bit bottom-up picture whose rows, bmpStride(width) bytes each, are in
// `pixels`. Empty when width or height is not positive, or pixels is too
// short for them.
std::vector<std::uint8_t> makeBmpFile(int width, int height, const std::vector<std::uint8_t>& pixels);

}  // namespace idcard

#endif
