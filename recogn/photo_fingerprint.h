// photo_fingerprint.h - what identifies a photo file's bytes: their size and
// a 64-bit hash. The files have fixed names in the user's temp folder, which
// other processes may have rewritten since; only a file that still holds the
// bytes this object wrote is its own to remove. Pure, no Windows calls.
#ifndef RECOGN_PHOTO_FINGERPRINT_H
#define RECOGN_PHOTO_FINGERPRINT_H

#include <cstddef>
#include <cstdint>

namespace cardtext {

struct PhotoFingerprint {
    bool valid = false;  // false: no photo of the current card
    std::uint64_t size = 0;
    std::uint64_t hash = 0;

    // Same content: validity, size and hash.
    bool operator==(const PhotoFingerprint& o) const { return valid == o.valid && size == o.size && hash == o.hash; }
    bool operator!=(const PhotoFingerprint& o) const { return !(*this == o); }
};

// Continues a running hash (start with kHashSeed) over `size` bytes: eight
// bytes at a time, multiplied and folded, so that a 38 KB photo costs a few
// microseconds. Not for secrets: it tells a file from another.
const std::uint64_t kHashSeed = 14695981039346656037ull;
std::uint64_t hashBytes(std::uint64_t hash, const unsigned char* bytes, std::size_t size);

// The fingerprint of `size` bytes: valid, their size and hash.
PhotoFingerprint fingerprintOf(const unsigned char* bytes, std::size_t size);

}  // namespace cardtext

#endif
