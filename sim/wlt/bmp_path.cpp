// bmp_path.cpp - the bitmap file name beside a photo file.
#include "bmp_path.h"

namespace simwlt {

std::string bmpPathFor(const std::string& photoPath) {
    const std::size_t slash = photoPath.find_last_of("\\/");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = photoPath.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        return photoPath + ".bmp";
    return photoPath.substr(0, dot) + ".bmp";
}

}  // namespace simwlt
