// settings_file_win.h - settings.ini on disk (settings_file.h has its text
// and keys): where it is, reading it, saving it whole, and watching it for
// changes.
//
// A program that changes the settings (the desk's settings page, a setup
// step) does:
//
//   std::vector<std::string> problems;
//   ServeSettings settings = loadSettings(settingsFilePath(), &problems);
//   settings.allowOrigins.push_back("https://his.example.org");
//   std::string error;
//   if (!saveSettings(settingsFilePath(), settings, &error)) { show error; }
//
// A running service sees the change within a second (SettingsWatch) and
// applies its allowed origins without a restart.
#ifndef IDCARD_SERVE_SETTINGS_FILE_WIN_H
#define IDCARD_SERVE_SETTINGS_FILE_WIN_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings_file.h"

namespace idcard {
namespace serve {

// %LOCALAPPDATA%\recogn\settings.ini; "" when the profile folder is unknown.
std::wstring settingsFilePath();

// The file's settings; no file gives the defaults and no problem. A file
// that cannot be read, and every wrong value, is reported in `problems`.
ServeSettings loadSettings(const std::wstring& path, std::vector<std::string>* problems);

// Writes `settings` into the file (its folder made when missing), keeping
// the file's other sections and lines, in one step: a reader sees the old
// file or the new one, never a part. False, with one line in `error`, when
// settingsProblem() refuses them or the file cannot be written.
bool saveSettings(const std::wstring& path, const ServeSettings& settings, std::string* error);

// The file's text ("" when there is none) given to `edit`, and what it
// returns written in the same way, unless it is the same text. False, with
// one line in `error`, when the file cannot be read or written.
bool editSettingsFile(const std::wstring& path, const std::function<std::string(const std::string& text)>& edit,
                      std::string* error);

// Calls `changed` on a thread of its own whenever the file's text changes
// (written, replaced, created or deleted), with the settings as
// loadSettings gives them. Changes close together come as one call, about
// 100 ms after the last. The folder is watched through the system's change
// notification, so requests pay nothing for it; where that cannot be set
// up, the file's time and size are looked at every 2 s instead.
class SettingsWatch {
public:
    using Changed = std::function<void(const ServeSettings& settings, const std::vector<std::string>& problems)>;

    SettingsWatch(std::wstring path, Changed changed);
    ~SettingsWatch();  // stop()
    SettingsWatch(const SettingsWatch&) = delete;
    SettingsWatch& operator=(const SettingsWatch&) = delete;

    // Starts watching from the file's text as it is now.
    void start();
    // Ends the thread; no call comes after it returns.
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace serve
}  // namespace idcard

#endif
