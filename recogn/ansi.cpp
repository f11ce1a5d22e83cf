// ansi.cpp - ANSI code page conversions for card texts.
#include "ansi.h"

#include <windows.h>

#include "card_text.h"

namespace {

std::wstring toWide(UINT codePage, const char* text, std::size_t length) {
    if (!text || length == 0) return std::wstring();
    const int n = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), &wide[0], n);
    return wide;
}

std::string toNarrow(UINT codePage, const std::wstring& text) {
    if (text.empty()) return std::string();
    const int len = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(codePage, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string narrow(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), len, &narrow[0], n, nullptr, nullptr);
    return narrow;
}

}  // namespace

std::wstring wideFromAnsi(const char* text, std::size_t length) { return toWide(CP_THREAD_ACP, text, length); }

std::string ansiFromWide(const std::wstring& text) { return toNarrow(CP_THREAD_ACP, text); }

std::wstring wideFromCodePage(unsigned int codePage, const std::string& text) {
    return toWide(codePage, text.data(), text.size());
}

std::string codePageFromWide(unsigned int codePage, const std::wstring& text) { return toNarrow(codePage, text); }

bool isAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

unsigned int threadAnsiCodePage() {
    // The default ANSI code page of the thread's locale, CP_ACP's for a
    // locale that has none.
    DWORD codePage = 0;
    if (GetLocaleInfoW(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(WCHAR)) == 0 ||
        codePage == CP_ACP)
        return GetACP();
    return codePage;
}

std::string maskForLog(const std::string& text) {
    // The card texts are in the thread's code page (they come out of
    // ansiFromWide), so their characters are counted in it too.
    const UINT codePage = threadAnsiCodePage();
    return cardtext::maskText(text, [codePage](unsigned char byte) { return IsDBCSLeadByteEx(codePage, byte) != FALSE; });
}
