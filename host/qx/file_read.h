// file_read.h - reads a whole, bounded file into memory.
#ifndef QX_FILE_READ_H
#define QX_FILE_READ_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx {

// False when the file cannot be opened or read, or is longer than maxSize
// bytes. May throw std::bad_alloc.
bool readWholeFile(const char* path, std::size_t maxSize, std::vector<std::uint8_t>& out);

}  // namespace qx

#endif
