// gbk.cpp - code-page conversions through the Win32 API.
#include "gbk.h"

#include <windows.h>

#include <vector>

namespace testsupport {
namespace {

// Converts between UTF-16 and byte strings in GBK, UTF-8 or the system's ANSI code page. The
// exported functions only choose the code page; narrow and widen do the work, and gbkFromUtf8
// chains both, with UTF-16 in between.
const UINT kGbk = 936;

std::string narrow(UINT codePage, const std::wstring& text) {
    // The Win32 call treats a zero length as an error, so empty text is answered here.
    if (text.empty()) return std::string();
    // The first call only measures. Passing the length leaves the terminator uncounted and keeps
    // embedded nulls: 张三 gives 4 bytes in GBK.
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring widen(UINT codePage, const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // A failed measurement ends as an empty string.
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

}  // namespace

std::string gbk(const std::wstring& text) { return narrow(kGbk, text); }
std::string gbkFromUtf8(const std::string& utf8) { return gbk(wideFromUtf8(utf8)); }
std::wstring wideFromGbk(const std::string& gbkText) { return widen(kGbk, gbkText); }
std::wstring wideFromUtf8(const std::string& utf8) { return widen(CP_UTF8, utf8); }
std::string utf8FromWide(const std::wstring& text) { return narrow(CP_UTF8, text); }
std::string ansi(const std::wstring& text) { return narrow(CP_ACP, text); }
std::wstring wideFromAnsi(const std::string& text) { return widen(CP_ACP, text); }

}  // namespace testsupport
