// token_text.h - the token's text form: lower-case hex digits. Pure.
#ifndef IDCARD_SERVE_TOKEN_TEXT_H
#define IDCARD_SERVE_TOKEN_TEXT_H

#include <cstddef>
#include <string>

namespace idcard {
namespace serve {

std::string tokenText(const unsigned char* bytes, std::size_t count);
// 64 lower-case hex digits: what tokenText makes of 32 bytes.
bool isTokenText(const std::string& text);
// Without surrounding blanks and line ends (an editor may add one).
std::string trimBlanks(const std::string& text);

}  // namespace serve
}  // namespace idcard

#endif
