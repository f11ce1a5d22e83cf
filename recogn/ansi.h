// ansi.h - conversions between the thread's ANSI code page and UTF-16, and
// the log masking of ANSI texts that carry card holder data.
#ifndef RECOGN_ANSI_H
#define RECOGN_ANSI_H

#include <cstddef>
#include <string>

std::wstring wideFromAnsi(const char* text, std::size_t length);
std::string ansiFromWide(const std::wstring& text);

// True when the byte starts a double-byte character of the system's ANSI
// code page, the code page of the narrow paths Windows gives.
bool isAnsiLeadByte(unsigned char byte);

// The text (in the thread's ANSI code page, as the conversions give it) with
// every character replaced by "*", for the log.
std::string maskForLog(const std::string& text);

#endif
