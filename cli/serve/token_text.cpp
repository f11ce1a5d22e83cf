// token_text.cpp - hex text of the token.
#include "token_text.h"

namespace idcard {
namespace serve {

// Writes bytes as lower-case hex, high half first (0x0a gives "0a"), and checks such text when it
// is read back. isTokenText takes exactly 64 digits, so text from a file must go through
// trimBlanks first.
std::string tokenText(const unsigned char* bytes, std::size_t count) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return text;
}

bool isTokenText(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string trimBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone ends here, which keeps npos out of the length sum below.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace serve
}  // namespace idcard
