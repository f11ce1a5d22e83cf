// settings_backend_win.cpp - files and the registry behind the settings page.
#include "settings_backend_win.h"

#include <windows.h>

#include "file_text.h"
#include "settings_file_win.h"
#include "module_folder.h"
#include "text_win.h"
#include "user_profile.h"

namespace idcard {
namespace serve {
namespace {

// Connects the settings page to the user's files and registry. Settings are loaded and saved
// through the free functions on the settings file's path, while the log-on start is one value
// under the user's Run key, read and written directly. Switching it on first searches the disk for
// the tray program, and the registry stays untouched when that finds none. Failures come back as
// false with a text in the caller's error string.
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValue[] = L"recogn";

bool fileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// idcard-tray.exe beside this idcard.exe, or in the folder above (the
// installer's x86\ and x64\ folders); "" when neither has one.
std::wstring trayProgram() {
    const std::wstring folder = moduleFolder(nullptr);
    const std::size_t slash = folder.find_last_of(L"\\/");
    // For a folder C:\App\x64 the second candidate is C:\App; without a separator it is empty and
    // gets skipped.
    const std::wstring candidates[] = {folder, slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash)};
    for (const std::wstring& candidate : candidates)
        if (!candidate.empty() && fileExists(candidate + L"\\idcard-tray.exe")) return candidate + L"\\idcard-tray.exe";
    return std::wstring();
}

}  // namespace

ServeSettings DeskSettingsBackend::loadSettings(std::vector<std::string>* problems) {
    // The serve:: qualifier is needed: inside the class the plain name finds this member, which
    // hides the free function.
    return serve::loadSettings(settingsFilePath(), problems);
}

bool DeskSettingsBackend::saveSettings(const ServeSettings& settings, std::string* error) {
    return serve::saveSettings(settingsFilePath(), settings, error);
}

bool DeskSettingsBackend::logonStart() {
    DWORD size = 0;
    // Asks only whether a string value exists under the name; its command is not compared with the
    // tray program found now.
    return RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_REG_SZ, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

bool DeskSettingsBackend::setLogonStart(bool on, std::string* error) {
    if (!on) {
        const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue);
        // A value that is already gone counts as success, so switching off twice does no harm.
        if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return true;
        *error = "cannot remove the log-on start (error " + std::to_string(status) + ")";
        return false;
    }
    const std::wstring tray = trayProgram();
    if (tray.empty()) {
        *error = "idcard-tray.exe is not beside idcard.exe nor one folder up: there is nothing to start at log-on";
        return false;
    }
    // The quotes keep a path with spaces together as one program name when the command is run.
    const std::wstring command = L"\"" + tray + L"\"";
    // The registry wants the size in bytes with the closing null: a command of 30 characters is
    // passed as 62 bytes.
    const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, REG_SZ, command.c_str(),
                                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    if (status == ERROR_SUCCESS) return true;
    *error = "cannot set the log-on start (error " + std::to_string(status) + ")";
    return false;
}

std::string DeskSettingsBackend::logEnd() {
    std::string text;
    // The result of the read is not checked, so a failure is not reported to the page.
    readFileEnd(userDataFile(L"idcard-serve.log"), kSettingsLogBytes, &text);
    return text;
}

std::string DeskSettingsBackend::statusJson() { return service_.status().body; }

}  // namespace serve
}  // namespace idcard
