// settings_backend_win.cpp - files and the registry behind the settings page.
#include "settings_backend_win.h"

#include <windows.h>

#include "file_text.h"
#include "module_folder.h"
#include "text_win.h"
#include "user_profile.h"

namespace idcard {
namespace serve {
namespace {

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
    const std::wstring candidates[] = {folder, slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash)};
    for (const std::wstring& candidate : candidates)
        if (!candidate.empty() && fileExists(candidate + L"\\idcard-tray.exe")) return candidate + L"\\idcard-tray.exe";
    return std::wstring();
}

}  // namespace

std::string loadSettingsFile() {
    std::string text;
    if (!readFileText(userDataFile(L"settings.ini"), 1 << 16, &text)) return std::string();
    return text;
}

DeskSettingsBackend::DeskSettingsBackend(ReaderService& service, std::function<void(std::vector<std::string>)> applyOrigins)
    : service_(service), apply_(std::move(applyOrigins)) {}

std::string DeskSettingsBackend::loadSettings() { return loadSettingsFile(); }

bool DeskSettingsBackend::saveSettings(const std::string& text, std::string* error) {
    const std::wstring path = userDataFile(L"settings.ini");
    if (path.empty()) {
        *error = "the user's profile folder (LOCALAPPDATA) is not known";
        return false;
    }
    CreateDirectoryW(userDataFolder().c_str(), nullptr);
    // Whole or not at all: the new text goes beside it, then over it.
    const std::wstring next = path + L".new";
    const HANDLE file = CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool ok = file != INVALID_HANDLE_VALUE &&
              WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    if (file != INVALID_HANDLE_VALUE) ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        *error = "cannot write " + wideToUtf8(path) + " (error " + std::to_string(GetLastError()) + ")";
        DeleteFileW(next.c_str());
    }
    return ok;
}

void DeskSettingsBackend::applyOrigins(const std::vector<std::string>& origins) { apply_(origins); }

bool DeskSettingsBackend::logonStart() {
    DWORD size = 0;
    return RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_REG_SZ, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

bool DeskSettingsBackend::setLogonStart(bool on, std::string* error) {
    if (!on) {
        const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue);
        if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return true;
        *error = "cannot remove the log-on start (error " + std::to_string(status) + ")";
        return false;
    }
    const std::wstring tray = trayProgram();
    if (tray.empty()) {
        *error = "idcard-tray.exe is not beside idcard.exe nor one folder up: there is nothing to start at log-on";
        return false;
    }
    const std::wstring command = L"\"" + tray + L"\"";
    const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, REG_SZ, command.c_str(),
                                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    if (status == ERROR_SUCCESS) return true;
    *error = "cannot set the log-on start (error " + std::to_string(status) + ")";
    return false;
}

std::string DeskSettingsBackend::logEnd() {
    std::string text;
    readFileEnd(userDataFile(L"idcard-serve.log"), kSettingsLogBytes, &text);
    return text;
}

std::string DeskSettingsBackend::statusJson() { return service_.status().body; }

}  // namespace serve
}  // namespace idcard
