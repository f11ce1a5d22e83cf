// cmd_settings.cpp - "idcard settings [--if-missing|--check] SECTION.KEY=VALUE...":
// sets keys of this user's settings.ini through the service's own settings
// module (serve/settings_file_win.h), keeping every other line. Every item
// is checked before the file is touched; the new text replaces the file in
// one step, so a reader (a running service, the tray) never sees half a file.
#include <vector>

#include "commands.h"
#include "console_out.h"
#include "exit_codes.h"
#include "serve/settings_file_win.h"

namespace idcard {

int runSettings(const Options& options) {
    std::vector<serve::SettingItem> items;
    for (const std::string& operand : options.operands) {
        serve::SettingItem item;
        std::string error;
        if (!serve::parseSettingItem(operand, &item, &error)) {
            writeErr("idcard: settings: " + error + "\n");
            return kExitBadArgument;
        }
        items.push_back(item);
    }
    if (options.checkOnly) return kExitOk;
    const std::wstring path = serve::settingsFilePath();
    if (path.empty()) {
        writeErr("idcard: settings: the user's application data folder (LOCALAPPDATA) is unknown\n");
        return kExitFailure;
    }
    const bool ifMissing = options.ifMissing;
    std::string error;
    const bool saved = serve::editSettingsFile(
        path,
        [&items, ifMissing](const std::string& before) {
            std::string text = before;
            for (const serve::SettingItem& item : items) {
                std::string now;
                if (ifMissing && serve::settingValue(text, item.section, item.key, &now)) continue;
                text = serve::withSetting(text, item.section, item.key, item.value);
            }
            return text;
        },
        &error);
    if (!saved) {
        writeErr("idcard: settings: " + error + "\n");
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace idcard
