// base64.h - Base64 text of bytes (RFC 4648, with padding), for the photo's
// data URL. Pure.
#ifndef IDCARD_SERVE_BASE64_H
#define IDCARD_SERVE_BASE64_H

#include <string>

namespace idcard {
namespace serve {

std::string base64Encode(const std::string& bytes);

}  // namespace serve
}  // namespace idcard

#endif
