// settings_file.h - the desk's one settings file, settings.ini in the user's
// %LOCALAPPDATA%\recogn folder: a Windows profile (INI) file in UTF-8
// without a byte order mark, which the service, the desk program, its
// settings page and the installer all read and write.
//
//   [serve]
//   port=17600                      the service's first port (default 17600)
//   allow_origins=https://a.example https://b.example
//                                   origins in their normal form, one space apart
//   logon_start=1                   the desk program starts at log-on (1, the default, or 0)
//   [desk]
//   service=C:\...\x64\idcard.exe   the service the desk program runs (the installer's choice)
//
// The text functions here are pure. They read the file as the system's
// profile functions do: section and key names without regard to case,
// blanks around names and values dropped, one pair of double or single
// quotes around a value dropped, lines starting with ";" or "#" skipped, the
// first section of a name and the first line of a key counting, a byte
// order mark an editor added ignored. A change keeps every other line as it
// was; its lines end as the file's first line ends (CR LF or LF), in CR LF,
// as the system writes profile files, in a new file.
//
// The Windows side (reading, saving, watching the file) is in
// settings_file_win.h.
#ifndef IDCARD_SERVE_SETTINGS_FILE_H
#define IDCARD_SERVE_SETTINGS_FILE_H

#include <string>
#include <vector>

#include "serve_limits.h"

namespace idcard {
namespace serve {

// The value of `key` in `section`; false when there is no such line.
bool settingValue(const std::string& text, const std::string& section, const std::string& key, std::string* value);

// The text with `key` in `section` set to `value`: the key's first line
// replaced, else a line added after the section's last entry, else the
// section added at the end of the file.
std::string withSetting(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value);

// One "SECTION.KEY=VALUE" item of `idcard settings`, checked: a key of the
// file (serve.port, serve.allow_origins, serve.logon_start, desk.service)
// and a value it takes, in its normal form (allow_origins: origins in their
// normal form, each once, one space apart; commas and blanks separate them
// in the item). False, with one line in `error`, for anything else.
struct SettingItem {
    std::string section, key, value;
};
bool parseSettingItem(const std::string& text, SettingItem* item, std::string* error);

// What the [serve] section says; a key that is absent gives its default.
struct ServeSettings {
    unsigned port = kDefaultPort;
    std::vector<std::string> allowOrigins;  // normalOrigin() forms, in order, each once
    bool logonStart = true;
};

// The [serve] section of `text`. A value that is present but wrong is
// reported in `problems` (one line each, naming the key) and its default
// used; an entry of allow_origins that is not an origin (or is "*") is
// reported and left out, the others kept.
ServeSettings readServeSettings(const std::string& text, std::vector<std::string>* problems);

// Why `settings` cannot be saved as they are (a port outside 1-65535, an
// origin that is not in its normal form, "*"), in one line; "" when they can.
std::string settingsProblem(const ServeSettings& settings);

// The text with [serve]'s three keys set from `settings`, every other line
// kept.
std::string withServeSettings(const std::string& text, const ServeSettings& settings);

// allow_origins' value: the origins one space apart.
std::string joinOrigins(const std::vector<std::string>& origins);

// allow_origins' value as origins in their normal form, each once; blanks of
// any length separate them. What is not an origin goes to `problems`.
std::vector<std::string> splitOrigins(const std::string& value, std::vector<std::string>* problems);

}  // namespace serve
}  // namespace idcard

#endif
