// photo_mutex_name.cpp - the photo mutex's name from a folder's identity or text.
#include "photo_mutex_name.h"

#include <cstdio>

#include "photo_fingerprint.h"

namespace cardtext {

std::string photoMutexName(std::uint32_t volumeSerial, std::uint64_t fileIndex) {
    char name[64];
    // Fixed-width hex keeps different identities from sharing a name: serial 0x1A and index
    // 0x100000002 give "0000001a-0000000100000002". The whole name is 44 characters, so the buffer
    // never cuts it.
    std::snprintf(name, sizeof name, "Local\\recogn-photo-%08lx-%08lx%08lx", static_cast<unsigned long>(volumeSerial),
                  static_cast<unsigned long>(fileIndex >> 32), static_cast<unsigned long>(fileIndex & 0xFFFFFFFFu));
    return name;
}

std::string photoMutexNameForText(const std::string& folder) {
    std::string folded = folder;
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::uint64_t hash =
        hashBytes(kHashSeed, reinterpret_cast<const unsigned char*>(folded.data()), folded.size());
    char name[64];
    // Sixteen digits with no hyphen between them, where an identity's name has eight, a hyphen and
    // sixteen, so the two kinds of name never coincide.
    std::snprintf(name, sizeof name, "Local\\recogn-photo-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
                  static_cast<unsigned long>(hash & 0xFFFFFFFFu));
    return name;
}

}  // namespace cardtext
