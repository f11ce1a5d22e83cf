// gbk_text.cpp - UTF-16 to GBK, one character at a time so the cut at the
// byte limit falls between characters.
#include "gbk_text.h"

#include <windows.h>

namespace simreader {

namespace {
const UINT kGbk = 936;  // fixed: the reader's texts are GBK whatever the system's code page
}

std::string toGbk(const std::u16string& text, std::size_t maxBytes) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int units = 1;
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            units = 2;
        char bytes[8];
        int n = WideCharToMultiByte(kGbk, 0, reinterpret_cast<const wchar_t*>(&text[i]), units, bytes,
                                    sizeof bytes, nullptr, nullptr);
        if (n <= 0) {
            bytes[0] = '?';
            n = 1;
        }
        if (out.size() + static_cast<std::size_t>(n) > maxBytes)
            break;
        out.append(bytes, static_cast<std::size_t>(n));
        i += units - 1;
    }
    return out;
}

}  // namespace simreader
