// ansi.h - conversions between ANSI code pages and UTF-16, and the log
// masking of ANSI texts that carry card holder data.
#ifndef RECOGN_ANSI_H
#define RECOGN_ANSI_H

#include <cstddef>
#include <string>

// In the thread's ANSI code page (CP_THREAD_ACP).
std::wstring wideFromAnsi(const char* text, std::size_t length);
std::string ansiFromWide(const std::wstring& text);

// In a code page given by number.
std::wstring wideFromCodePage(unsigned int codePage, const std::string& text);
std::string codePageFromWide(unsigned int codePage, const std::wstring& text);

// The maker's texts are GBK (code page 936) whatever the machine's code page.
const unsigned int kGbkCodePage = 936;

// The number of the thread's ANSI code page, as the conversions above
// resolve CP_THREAD_ACP.
unsigned int threadAnsiCodePage();

// True when the byte starts a double-byte character of the system's ANSI
// code page, the code page of the narrow paths Windows gives.
bool isAnsiLeadByte(unsigned char byte);

// The text (in the thread's ANSI code page, as the conversions give it) with
// every character replaced by "*", for the log.
std::string maskForLog(const std::string& text);

#endif
