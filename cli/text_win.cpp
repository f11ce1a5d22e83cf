// text_win.cpp - MultiByteToWideChar / WideCharToMultiByte wrappers, GetACP.
#include "text_win.h"

#include <windows.h>

namespace idcard {
namespace {

// Converts between narrow code pages and UTF-8 by way of UTF-16: gbkToUtf8 and ansiToUtf8 pass the
// result of toWide to wideToUtf8. Each conversion calls Windows twice, first for the length and
// then to fill a string of that size. Empty, oversized or failing input gives an empty string, so
// callers cannot tell these apart.
std::wstring toWide(UINT codePage, const std::string& text) {
    if (text.empty() || text.size() > 0x7FFFFFFF) return std::wstring();
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    // The length is passed explicitly, so the result counts no closing zero and zeros inside the
    // text survive.
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

}  // namespace

std::wstring utf8ToWide(const std::string& utf8) { return toWide(CP_UTF8, utf8); }

std::string wideToUtf8(const std::wstring& wide) {
    // The limit keeps the cast to int in range, and the API treats a length of 0 as an error, so
    // empty text returns early.
    if (wide.empty() || wide.size() > 0x3FFFFFFF) return std::string();
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &utf8[0], length, nullptr, nullptr);
    return utf8;
}

std::string gbkToUtf8(const std::string& gbk) { return wideToUtf8(toWide(kGbkCodePage, gbk)); }

std::string ansiToUtf8(const std::string& ansi) { return wideToUtf8(toWide(CP_ACP, ansi)); }

// An empty result means code page 936 is active and there is nothing to warn about.
std::string codePageWarning() {
    const UINT codePage = GetACP();
    if (codePage == kGbkCodePage) return std::string();
    // recogn.dll turns a foreign card's Chinese name into the ANSI code page,
    // where a code page without Chinese leaves "?" in its place.
    return "the ANSI code page is " + std::to_string(codePage) +
           ", not 936 (GBK), so recogn.dll may give \"?\" for Chinese text it cannot hold in it (fix: on "
           "Windows, set the system locale for non-Unicode programs to Chinese (Simplified, PRC); under Wine, "
           "run with LC_ALL=zh_CN.UTF-8)";
}

}  // namespace idcard
