// gbk.h - text conversions for tests: sources write Chinese as u8"" or L""
// literals, the library speaks GBK (code page 936) and the card UCS-2.
#ifndef RECOGN_TEST_GBK_H
#define RECOGN_TEST_GBK_H

#include <string>

namespace testsupport {

std::string gbk(const std::wstring& text);             // UTF-16 -> GBK bytes
std::string gbkFromUtf8(const std::string& utf8);      // u8"" literal -> GBK bytes
std::wstring wideFromGbk(const std::string& gbkText);  // GBK bytes -> UTF-16
std::wstring wideFromUtf8(const std::string& utf8);
std::string utf8FromWide(const std::wstring& text);

// The system's ANSI code page, as the library's narrow paths are (GBK when the
// test environment is right, which test_main.cpp checks).
std::string ansi(const std::wstring& text);
std::wstring wideFromAnsi(const std::string& text);

}  // namespace testsupport

#endif
