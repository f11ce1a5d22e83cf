// fuzz_text_info.cpp - any bytes as what the reader library writes for the
// library to read: the text GetTextInfo writes for a field (ANSI, GBK, any
// length, not always terminated), whose bounded copy out of the buffer, date
// cut and mask for the log never reach past the text, the mask having one
// star per character; and the SAM identifier's 16 bytes as hex text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "card_text.h"

namespace {

bool gbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

void check(bool ok) {
    if (!ok) std::abort();
}

// The number of GBK characters of text, a cut-off lead byte counting as one.
std::size_t gbkCharacters(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++n)
        if (gbkLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ++i;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The decoder's buffer is 256 bytes and the vendor writes no length: the
    // text is what stands before the first zero, or the whole buffer.
    char buffer[256] = {};
    std::memcpy(buffer, data, size < sizeof buffer ? size : sizeof buffer);
    std::size_t length = 0;
    while (length < sizeof buffer && buffer[length] != '\0') ++length;
    const std::string text(buffer, length);

    const std::string masked = cardtext::maskText(text, gbkLead);
    check(masked.size() == gbkCharacters(text) && masked.find_first_not_of('*') == std::string::npos);

    // Dates are cut by character position after the text is widened; one
    // byte a character stands in for the code page conversion here.
    const std::wstring wide(text.begin(), text.end());
    const cardtext::DateParts date = cardtext::splitDate(wide);
    check(date.year + date.month + date.day == wide.substr(0, 8));
    check(cardtext::withoutSpaces(wide).find(L' ') == std::wstring::npos);

    // "%x" of each byte: one or two digits a byte.
    const std::size_t samBytes = size < 16 ? size : 16;
    const std::string sam = cardtext::samIdText(data, samBytes);
    check(sam.size() >= samBytes && sam.size() <= 2 * samBytes &&
          sam.find_first_not_of("0123456789abcdef") == std::string::npos);
    return 0;
}
