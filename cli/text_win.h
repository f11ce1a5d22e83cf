// text_win.h - text conversions between the ANSI code page the library uses
// (GBK on Chinese Windows), UTF-16 and UTF-8.
#ifndef IDCARD_TEXT_WIN_H
#define IDCARD_TEXT_WIN_H

#include <string>

namespace idcard {

// ANSI (CP_ACP) bytes to UTF-8, through UTF-16. "" for "" or on failure.
std::string ansiToUtf8(const std::string& ansi);

std::wstring utf8ToWide(const std::string& utf8);
std::string wideToUtf8(const std::wstring& wide);

}  // namespace idcard

#endif
