// photo_save.h - saving the current card's photo as a BMP file: from index 28's
// PNG, or from GetIdCardPhoto with a library that lacks index 28.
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

// Writes the photo of a PNG data URL (from the whole card with its photo,
// index 28) to `path` as a BMP file. "" means the library made no photo.
// False with a reason in `error`, as above.
bool savePhotoDataUrl(const std::string& url, const std::wstring& path, std::string* error);

}  // namespace idcard

#endif
