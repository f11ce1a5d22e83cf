// file_text.h - a small file's bytes, whole: the token, the port file, the
// settings file, a log's end.
#ifndef IDCARD_FILE_TEXT_H
#define IDCARD_FILE_TEXT_H

#include <string>

namespace idcard {

// Up to `limit` bytes of the file at `path` (shared for reading and writing,
// so a file another program appends to can be read). False when it cannot be
// opened or read.
bool readFileText(const std::wstring& path, std::size_t limit, std::string* text);

// The last `limit` bytes of the file (all of it when it is smaller).
bool readFileEnd(const std::wstring& path, std::size_t limit, std::string* text);

}  // namespace idcard

#endif
