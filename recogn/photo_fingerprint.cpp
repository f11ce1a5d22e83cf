// photo_fingerprint.cpp - the hash of a photo file's bytes.
#include "photo_fingerprint.h"

#include <cstring>

namespace cardtext {

namespace {
std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
    hash ^= word;
    hash *= 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}
}  // namespace

std::uint64_t hashBytes(std::uint64_t hash, const unsigned char* bytes, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);  // the machine's byte order: the hash is for this process's use
        hash = mix(hash, word);
    }
    for (; i < size; ++i) hash = mix(hash, bytes[i] | 0x100u);  // a tail byte never equals a whole word
    return mix(hash, size);
}

PhotoFingerprint fingerprintOf(const unsigned char* bytes, std::size_t size) {
    PhotoFingerprint f;
    f.valid = true;
    f.size = size;
    f.hash = hashBytes(kHashSeed, bytes, size);
    return f;
}

}  // namespace cardtext
