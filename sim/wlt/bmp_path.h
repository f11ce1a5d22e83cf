// bmp_path.h - where the simulated photo decoder writes its bitmap: beside
// the photo file, with ".bmp" in place of its extension. Pure C++.
#ifndef SIM_BMP_PATH_H
#define SIM_BMP_PATH_H

#include <string>

namespace simwlt {

// "C:\t\zp.wlt" -> "C:\t\zp.bmp"; a name without extension gets ".bmp"
// appended. Dots in folder names are not extensions.
std::string bmpPathFor(const std::string& photoPath);

}  // namespace simwlt

#endif
