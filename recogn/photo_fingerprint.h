// photo_fingerprint.h - what identifies the bitmap file a photo step made:
// its size and a 64-bit hash of its bytes. The file has a fixed name in the
// user's temp folder, which other processes (or another card's photo step)
// may have rewritten since; the photo is served only while the file still is
// the one this card's photo step made. Pure, no Windows calls.
#ifndef RECOGN_PHOTO_FINGERPRINT_H
#define RECOGN_PHOTO_FINGERPRINT_H

#include <cstddef>
#include <cstdint>

namespace cardtext {

struct PhotoFingerprint {
    bool valid = false;  // false: no photo of the current card
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    // The file's creation and last-write times when it was hashed: while they
    // and the size are unchanged, the file is the one hashed (every rewrite,
    // by any process, changes the write time), so it need not be read again.
    std::uint64_t created = 0, written = 0;

    // Same content: validity, size and hash.
    bool operator==(const PhotoFingerprint& o) const { return valid == o.valid && size == o.size && hash == o.hash; }
    bool operator!=(const PhotoFingerprint& o) const { return !(*this == o); }
    // Same file as when hashed, by its size and times.
    bool sameStamp(std::uint64_t fileSize, std::uint64_t fileCreated, std::uint64_t fileWritten) const {
        return valid && size == fileSize && created == fileCreated && written == fileWritten;
    }
};

// Continues a running hash (start with kHashSeed) over `size` bytes: eight
// bytes at a time, multiplied and folded, so that a 38 KB photo costs a few
// microseconds. Not for secrets: it tells a file from another.
const std::uint64_t kHashSeed = 14695981039346656037ull;
std::uint64_t hashBytes(std::uint64_t hash, const unsigned char* bytes, std::size_t size);

}  // namespace cardtext

#endif
