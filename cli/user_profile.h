// user_profile.h - the running user as the desk's programs need it: the
// user's SID as text (for names that are this user's alone) and the user's
// own folder %LOCALAPPDATA%\recogn, where the service's token, port file and
// logs and the settings file live.
#ifndef IDCARD_USER_PROFILE_H
#define IDCARD_USER_PROFILE_H

#include <string>

namespace idcard {

// "S-1-5-21-..."; "" when the process token cannot be read.
std::wstring currentUserSid();

// %LOCALAPPDATA%\recogn without a trailing backslash; "" when LOCALAPPDATA
// is not set or too long.
std::wstring userDataFolder();

// A file in that folder ("" when the folder is unknown).
std::wstring userDataFile(const wchar_t* name);

}  // namespace idcard

#endif
