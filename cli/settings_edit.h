// settings_edit.h - changes to the user's settings file (settings.ini, UTF-8
// without BOM, Windows profile syntax) that keep every other line as it is:
// the installer and IT's scripts set keys through `idcard settings` without
// losing what the tray, the settings page or a person wrote. Pure: works on
// the file's text, so the rules are tested in a table.
#ifndef IDCARD_SETTINGS_EDIT_H
#define IDCARD_SETTINGS_EDIT_H

#include <string>

namespace idcard {

// One "SECTION.KEY=VALUE" item of the settings command, checked: a known key
// (serve.port, serve.allow_origins, serve.logon_start, desk.service) and a
// value it accepts; the value in its normal form (origins as
// serve/security.h normalises them, separated by single spaces).
struct SettingItem {
    std::string section, key, value;
};
bool parseSettingItem(const std::string& text, SettingItem* item, std::string* error);

// The value of `key` in `[section]` (names without regard to case, the first
// such key), or false when the text has none.
bool iniValue(const std::string& text, const std::string& section, const std::string& key, std::string* value);

// The text with `key=value` in `[section]`: the first such key's line
// replaced, or a line added at the end of the section (the section added at
// the end of the text when missing). Lines end as the text's first line ends
// ("\r\n" or "\n"; "\r\n" for an empty text). With `ifMissing`, a key that is
// there is left as it is.
std::string setIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value, bool ifMissing);

}  // namespace idcard

#endif
