// photo_save.h - saving the current card's photo (GetIdCardPhoto) as a BMP file.
#ifndef IDCARD_PHOTO_SAVE_H
#define IDCARD_PHOTO_SAVE_H

#include <string>

#include "recogn_library.h"

namespace idcard {

// Fetches the photo, reads its pixels back with GetDIBits as 24-bit colour,
// writes them to `path` and deletes the bitmap, as every host must. False
// with a reason in `error` when there is no photo or the file cannot be
// written.
bool saveCardPhoto(const RecognApi& api, const std::wstring& path, std::string* error);

}  // namespace idcard

#endif
