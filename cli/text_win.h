// text_win.h - text conversions between GBK (code page 936, what recogn.dll
// gives on Chinese Windows), UTF-16 and UTF-8, and the check of the system's
// ANSI code page.
#ifndef IDCARD_TEXT_WIN_H
#define IDCARD_TEXT_WIN_H

#include <string>

namespace idcard {

// The code page recogn.dll's text is decoded from: 936 (GBK), always, so
// that a system set to another ANSI code page (under which the library may
// still hand over GBK bytes) shows no mojibake.
enum { kGbkCodePage = 936 };

// GBK bytes to UTF-8, through UTF-16. "" for "" or on failure.
std::string gbkToUtf8(const std::string& gbk);

// Bytes in the system's ANSI code page (paths, the simulator's messages) to
// UTF-8.
std::string ansiToUtf8(const std::string& ansi);

std::wstring utf8ToWide(const std::string& utf8);
std::string wideToUtf8(const std::wstring& wide);

// One line (UTF-8, no newline) saying that the system's ANSI code page is not
// 936 and how to set it, or "" when it is 936.
std::string codePageWarning();

}  // namespace idcard

#endif
