// fuzz_mask.cpp - masking of any byte string for the log: only stars, one
// per character (a double-byte character counts once, a cut-off lead byte
// once), never past a zero byte or the bound given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "card_text.h"

namespace {

bool gbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool noLead(unsigned char) { return false; }

void check(bool ok) {
    if (!ok) std::abort();
}

bool onlyStars(const std::string& s) { return s.find_first_not_of('*') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::size_t characters = 0;
    for (std::size_t i = 0; i < size; ++i, ++characters)
        if (gbkLead(data[i]) && i + 1 < size) ++i;
    const std::string gbk = cardtext::maskText(text, gbkLead);
    check(onlyStars(gbk) && gbk.size() == characters);
    const std::string single = cardtext::maskText(text, noLead);
    check(onlyStars(single) && single.size() == size);
    check(cardtext::maskText(text, nullptr) == single);

    // Bytes: up to the first zero, within the bound (half the input here).
    const std::size_t bound = size / 2;
    std::size_t before = 0;
    while (before < bound && data[before] != 0) ++before;
    const std::string bytes = cardtext::maskBytes(data, bound);
    check(onlyStars(bytes) && bytes.size() == before);
    check(cardtext::maskBytes(nullptr, size).empty());
    return 0;
}
