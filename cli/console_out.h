// console_out.h - writing UTF-8 text to standard output or standard error so
// Chinese shows correctly everywhere: wide output on a Windows console,
// UTF-8 bytes to a file, a pipe or a Unix terminal (under Wine).
#ifndef IDCARD_CONSOLE_OUT_H
#define IDCARD_CONSOLE_OUT_H

#include <string>

namespace idcard {

// Safe to call from any thread: the watch callback prints from the reader's
// worker thread while the main thread may report an error.
void writeOut(const std::string& utf8);
void writeErr(const std::string& utf8);

}  // namespace idcard

#endif
