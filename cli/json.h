// json.h - JSON string escaping for idcard.exe's --json output. Pure.
#ifndef IDCARD_JSON_H
#define IDCARD_JSON_H

#include <string>

namespace idcard {

// The UTF-8 text as a JSON string literal, quotes included. Quote, backslash
// and control characters are escaped; valid UTF-8 passes through as bytes; a
// byte that is not part of a valid UTF-8 sequence becomes \ufffd, so the
// output is always valid JSON and valid UTF-8.
std::string jsonString(const std::string& utf8);

}  // namespace idcard

#endif
