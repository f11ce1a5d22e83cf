// token_file.h - the service's token for callers without an Origin: 32
// random bytes as 64 hex digits, made at the first start and kept in a file
// only the current user can open.
#ifndef IDCARD_SERVE_TOKEN_FILE_H
#define IDCARD_SERVE_TOKEN_FILE_H

#include <string>

namespace idcard {
namespace serve {

// %LOCALAPPDATA%\recogn\idcard-serve.token (the user's own profile, so
// every user of the machine has a token of their own); "" when the profile
// folder is unknown.
std::wstring defaultTokenPath();

// 32 new random bytes from the system as 64 hex digits ("" when the system
// gives none): the token, and the settings page's keys and sessions.
std::string randomToken();

// Reads the token from `path`, or creates the file with a new token when
// there is none. False with a reason in `error`.
bool loadOrCreateToken(const std::wstring& path, std::string* token, std::string* error);

}  // namespace serve
}  // namespace idcard

#endif
