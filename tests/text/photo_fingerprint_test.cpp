// photo_fingerprint_test.cpp - the photo file's hash tells files apart: any
// one changed byte, and any length, gives another hash.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "photo_fingerprint.h"

using namespace cardtext;

TEST(PhotoHash, EveryChangedByteAndEveryLengthGivesAnotherHash) {
    std::vector<unsigned char> bytes(38000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    const std::uint64_t whole = hashBytes(kHashSeed, bytes.data(), bytes.size());
    // The same bytes elsewhere in memory are the same file.
    const std::vector<unsigned char> copy(bytes);
    EXPECT_EQ(hashBytes(kHashSeed, copy.data(), copy.size()), whole);
    std::set<std::uint64_t> seen = {whole};
    for (std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{19999}, bytes.size() - 1}) {
        bytes[at] ^= 1;
        EXPECT_TRUE(seen.insert(hashBytes(kHashSeed, bytes.data(), bytes.size())).second) << "byte " << at;
        bytes[at] ^= 1;
    }
    // A file cut short, or one zero byte longer, is another file.
    for (std::size_t n : {bytes.size() - 1, bytes.size() - 8, std::size_t{0}}) {
        EXPECT_TRUE(seen.insert(hashBytes(kHashSeed, bytes.data(), n)).second) << n << " bytes";
    }
    bytes.push_back(0);
    EXPECT_TRUE(seen.insert(hashBytes(kHashSeed, bytes.data(), bytes.size())).second);
}

TEST(PhotoFingerprint, SameBytesAreTheSamePhoto) {
    const std::vector<unsigned char> bytes(100, 7);
    std::vector<unsigned char> copy = bytes;
    EXPECT_EQ(fingerprintOf(bytes.data(), bytes.size()), fingerprintOf(copy.data(), copy.size()));
    EXPECT_NE(fingerprintOf(bytes.data(), bytes.size()), PhotoFingerprint()) << "no photo is never a file";
    copy[50] = 8;
    EXPECT_NE(fingerprintOf(bytes.data(), bytes.size()), fingerprintOf(copy.data(), copy.size()));
    EXPECT_NE(fingerprintOf(bytes.data(), 99), fingerprintOf(bytes.data(), 100));
}
