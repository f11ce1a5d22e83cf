// photo_fingerprint.cpp - the hash of a photo file's bytes.
#include "photo_fingerprint.h"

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
        std::uint64_t word = 0;
        for (int b = 7; b >= 0; --b) word = word << 8 | bytes[i + b];
        hash = mix(hash, word);
    }
    for (; i < size; ++i) hash = mix(hash, bytes[i] | 0x100u);  // a tail byte never equals a whole word
    return mix(hash, size);
}

}  // namespace cardtext
