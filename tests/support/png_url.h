// png_url.h - the pixels of a "data:image/png;base64,..." URL, as the whole
// card with its photo gives them, for comparing with a bitmap's.
#ifndef RECOGN_TEST_PNG_URL_H
#define RECOGN_TEST_PNG_URL_H

#include <string>

#include "../reading/bmp_fixture.h"

namespace testsupport {

// False when `url` is no PNG data URL.
bool pngUrlPixels(const std::string& url, bmpfixture::Pixels& out);

}  // namespace testsupport

#endif
