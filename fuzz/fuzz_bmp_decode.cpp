// fuzz_bmp_decode.cpp - any bytes as a BMP file: the reader either refuses
// them or gives an image whose pixel buffer holds every row it claims.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bmp_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bmp::Bitmap image;
    bmp::BmpError result;
    try {
        result = bmp::decodeBmp(data, size, image);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (result != bmp::BmpError::None) return 0;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * image.bytesPerPixel;
    if (image.width <= 0 || image.height <= 0 || (image.bytesPerPixel != 1 && image.bytesPerPixel != 3) ||
        static_cast<std::size_t>(image.stride) < rowBytes ||
        image.pixels.size() < static_cast<std::size_t>(image.stride) * image.height)
        std::abort();
    return 0;
}
