// photo_mutex_name.cpp - the photo mutex's name from a folder's file index.
#include "photo_mutex_name.h"

#include <cstdio>

namespace cardtext {

std::string photoMutexName(std::uint64_t folderIndex) {
    char name[64];
    std::snprintf(name, sizeof name, "Local\\recogn-photo-folder-%08lx%08lx",
                  static_cast<unsigned long>(folderIndex >> 32), static_cast<unsigned long>(folderIndex & 0xFFFFFFFFu));
    return name;
}

}  // namespace cardtext
