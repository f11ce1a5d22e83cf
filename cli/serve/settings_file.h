// settings_file.h - the desk's one settings file, settings.ini in the
// user's %LOCALAPPDATA%\recogn folder: a Windows profile (INI) file in UTF-8 without a byte order
// mark, which the service, the desk program, the settings page and the
// installer all read and write.
//
//   [serve]
//   port=17600                          the service's port (default 17600)
//   allow_origins=https://a.example https://b.example
//                                       origins in their normal form, one space apart
//   logon_start=1                       the desk program starts at log-on (default 1)
//   [desk]
//   service=C:\...\x86\idcard.exe       the idcard.exe the desk program runs
//
// The text functions are pure: sections and keys without regard to case,
// blanks around keys and values dropped, one pair of double quotes around a
// value dropped, lines starting with ";" or "#" skipped, the first of a
// key's lines counting (as the system's profile functions read it). A
// change keeps every other line as it was.
#ifndef IDCARD_SERVE_SETTINGS_FILE_H
#define IDCARD_SERVE_SETTINGS_FILE_H

#include <string>
#include <vector>

#include "serve_limits.h"

namespace idcard {
namespace serve {

// The value of `key` in `section`; false when there is no such line.
bool settingValue(const std::string& text, const std::string& section, const std::string& key, std::string* value);

// The text with `key` in `section` set to `value` (the key's first line
// replaced, else a line added at the end of the section, else the section
// added at the end of the file). Line ends are CR LF, as the system writes
// profile files.
std::string withSetting(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value);

// The settings as the desk's programs use them, defaults where a key is
// missing; a value that is present but wrong is reported in `problems` (one
// line each) and its default used.
struct DeskSettings {
    unsigned port = kDefaultPort;
    std::vector<std::string> allowOrigins;  // as written, in order
    bool logonStart = true;
    std::string service;  // [desk] service, "" when absent
};
DeskSettings readDeskSettings(const std::string& text, std::vector<std::string>* problems);

// allow_origins' value: the origins one space apart.
std::string joinOrigins(const std::vector<std::string>& origins);

}  // namespace serve
}  // namespace idcard

#endif
