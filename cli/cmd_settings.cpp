// cmd_settings.cpp - "idcard settings [--if-missing] SECTION.KEY=VALUE...":
// sets keys of %LOCALAPPDATA%\recogn\settings.ini (settings_edit.h), made
// with its folder when missing. Every item is checked before the file is
// touched; the new text replaces the file in one step (a temporary file
// moved over it), so a reader never sees half a file.
#include <windows.h>

#include <vector>

#include "commands.h"
#include "console_out.h"
#include "exit_codes.h"
#include "settings_edit.h"
#include "text_win.h"

namespace idcard {
namespace {

std::wstring localAppData() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(folder);
}

bool readWhole(const std::wstring& path, std::string* text, bool* missing) {
    *missing = false;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *missing = GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
        return *missing;
    }
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (1 << 20);
    if (ok) {
        text->resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        ok = text->empty() ||
             (ReadFile(file, &(*text)[0], static_cast<DWORD>(text->size()), &got, nullptr) && got == text->size());
    }
    CloseHandle(file);
    return ok;
}

bool writeWhole(const std::wstring& path, const std::string& text) {
    const std::wstring temporary = path + L".new";
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = (text.empty() || WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) &&
                    written == text.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(temporary.c_str());
    return false;
}

}  // namespace

int runSettings(const Options& options) {
    std::vector<SettingItem> items;
    for (const std::string& operand : options.operands) {
        SettingItem item;
        std::string error;
        if (!parseSettingItem(operand, &item, &error)) {
            writeErr("idcard: settings: " + error + "\n");
            return kExitBadArgument;
        }
        items.push_back(item);
    }
    if (options.checkOnly) return kExitOk;
    const std::wstring base = localAppData();
    if (base.empty()) {
        writeErr("idcard: settings: the user's application data folder (LOCALAPPDATA) is unknown\n");
        return kExitFailure;
    }
    const std::wstring folder = base + L"\\recogn";
    const std::wstring path = folder + L"\\settings.ini";
    CreateDirectoryW(folder.c_str(), nullptr);

    std::string text;
    bool missing = false;
    if (!readWhole(path, &text, &missing)) {
        writeErr("idcard: settings: " + wideToUtf8(path) + " cannot be read (error " + std::to_string(GetLastError()) +
                 ")\n");
        return kExitFailure;
    }
    // A BOM that an editor added stays where it is, before the first line.
    const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    std::string body = bom ? text.substr(3) : text;
    for (const SettingItem& item : items) body = setIniValue(body, item.section, item.key, item.value, options.ifMissing);
    const std::string updated = (bom ? "\xEF\xBB\xBF" : "") + body;
    if (updated != text && !writeWhole(path, updated)) {
        writeErr("idcard: settings: " + wideToUtf8(path) + " cannot be written (error " +
                 std::to_string(GetLastError()) + ")\n");
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace idcard
