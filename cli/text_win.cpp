// text_win.cpp - MultiByteToWideChar / WideCharToMultiByte wrappers.
#include "text_win.h"

#include <windows.h>

namespace idcard {
namespace {

std::wstring toWide(UINT codePage, const std::string& text) {
    if (text.empty() || text.size() > 0x7FFFFFFF) return std::wstring();
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

}  // namespace

std::wstring utf8ToWide(const std::string& utf8) { return toWide(CP_UTF8, utf8); }

std::string wideToUtf8(const std::wstring& wide) {
    if (wide.empty() || wide.size() > 0x3FFFFFFF) return std::string();
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &utf8[0], length, nullptr, nullptr);
    return utf8;
}

std::string ansiToUtf8(const std::string& ansi) { return wideToUtf8(toWide(CP_ACP, ansi)); }

}  // namespace idcard
