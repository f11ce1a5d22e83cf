// photo_fingerprint.h - what identifies the bitmap file a photo step made:
// its size and a 64-bit FNV-1a hash of its bytes. The file has a fixed name
// in the user's temp folder, which other processes (or another card's photo
// step) may have rewritten since; the photo is served only while the file
// still is the one this card's photo step made. Pure, no Windows calls.
#ifndef RECOGN_PHOTO_FINGERPRINT_H
#define RECOGN_PHOTO_FINGERPRINT_H

#include <cstddef>
#include <cstdint>

namespace cardtext {

struct PhotoFingerprint {
    bool valid = false;  // false: no photo of the current card
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const PhotoFingerprint& o) const { return valid == o.valid && size == o.size && hash == o.hash; }
    bool operator!=(const PhotoFingerprint& o) const { return !(*this == o); }
};

// Continues a running FNV-1a hash (start with kFnvOffset) over `size` bytes.
const std::uint64_t kFnvOffset = 14695981039346656037ull;
std::uint64_t fnv1a(std::uint64_t hash, const unsigned char* bytes, std::size_t size);

}  // namespace cardtext

#endif
