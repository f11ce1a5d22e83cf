// gbk_text.h - conversion of a field text to the GBK bytes GetTextInfo writes.
#ifndef SIM_GBK_TEXT_H
#define SIM_GBK_TEXT_H

#include <cstddef>
#include <string>

namespace simreader {

// `text` in code page 936, at most `maxBytes` bytes, never cutting a
// double-byte character in two. Characters GBK lacks become '?'.
std::string toGbk(const std::u16string& text, std::size_t maxBytes);

}  // namespace simreader

#endif
