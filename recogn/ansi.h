// ansi.h - conversions between the thread's ANSI code page and UTF-16, and
// the log masking of ANSI texts that carry card holder data.
#ifndef RECOGN_ANSI_H
#define RECOGN_ANSI_H

#include <cstddef>
#include <string>

std::wstring wideFromAnsi(const char* text, std::size_t length);
std::string ansiFromWide(const std::wstring& text);

// True when the byte starts a double-byte character of the ANSI code page.
bool isAnsiLeadByte(unsigned char byte);

// The text with every character replaced by "*", for the log.
std::string maskForLog(const std::string& text);

#endif
