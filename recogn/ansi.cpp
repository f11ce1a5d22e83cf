// ansi.cpp - ANSI code page conversions for card texts.
#include "ansi.h"

#include <windows.h>

#include "card_text.h"

std::wstring wideFromAnsi(const char* text, std::size_t length) {
    if (!text || length == 0) return std::wstring();
    const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, text, static_cast<int>(length), &wide[0], n);
    return wide;
}

std::string ansiFromWide(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int len = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string narrow(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), len, &narrow[0], n, nullptr, nullptr);
    return narrow;
}

bool isAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

namespace {
// CP_THREAD_ACP as a number: the default ANSI code page of the thread's
// locale, as the conversions above resolve it (CP_ACP for a locale that has
// none).
UINT threadAnsiCodePage() {
    DWORD codePage = CP_ACP;
    if (GetLocaleInfoW(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(WCHAR)) == 0)
        return CP_ACP;
    return codePage;
}
}  // namespace

std::string maskForLog(const std::string& text) {
    // The card texts are in the thread's code page (they come out of
    // ansiFromWide), so their characters are counted in it too.
    const UINT codePage = threadAnsiCodePage();
    return cardtext::maskText(text, [codePage](unsigned char byte) { return IsDBCSLeadByteEx(codePage, byte) != FALSE; });
}
