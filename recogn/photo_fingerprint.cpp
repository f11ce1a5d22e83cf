// photo_fingerprint.cpp - the FNV-1a hash of a photo file's bytes.
#include "photo_fingerprint.h"

namespace cardtext {

std::uint64_t fnv1a(std::uint64_t hash, const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace cardtext
