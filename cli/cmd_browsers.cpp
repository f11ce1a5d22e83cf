// cmd_browsers.cpp - "idcard browsers --allow ORIGIN... [--write FOLDER]":
// prints the browser policies of browser_policies.h for the origins, each
// file under a line that says where it goes, and with --write writes them
// into FOLDER (windows/, linux/etc/..., firefox/). Needs no recogn.dll.
#include <windows.h>

#include "browser_policies.h"
#include "commands.h"
#include "console_out.h"
#include "exit_codes.h"
#include "text_win.h"

namespace idcard {
namespace {

// Makes every folder of `path` that is missing (CreateDirectoryW makes one).
void makeFolders(const std::wstring& path) {
    for (std::size_t at = path.find_first_of(L"\\/", 3); at != std::wstring::npos; at = path.find_first_of(L"\\/", at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
}

bool writeWhole(const std::wstring& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// The bytes of a file: UTF-16 LE with a byte order mark for reg.exe.
std::string fileBytes(const PolicyFile& file) {
    if (!file.utf16) return file.text;
    const std::wstring wide = utf8ToWide(file.text);
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : wide) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

}  // namespace

int runBrowsers(const Options& options) {
    const std::vector<PolicyFile> files = browserPolicyFiles(options.browserOrigins);
    std::wstring folder = utf8ToWide(options.writeFolder);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    for (const PolicyFile& file : files) {
        writeOut("==== " + file.destination + (folder.empty() ? "" : " [" + file.path + "]") + "\n");
        std::string text = file.text;
        for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
        writeOut(text + "\n");
    }
    writeOut("The service must allow these origins too: allow_origins in settings.ini, or idcard serve "
             "--allow-origin ORIGIN.\n");
    if (folder.empty()) return kExitOk;

    for (const PolicyFile& file : files) {
        std::wstring path = folder + L"\\" + utf8ToWide(file.path);
        for (wchar_t& c : path)
            if (c == L'/') c = L'\\';
        makeFolders(path.substr(0, path.find_last_of(L'\\')));
        if (!writeWhole(path, fileBytes(file))) {
            writeErr("idcard: browsers: cannot write " + wideToUtf8(path) + "\n");
            return kExitFailure;
        }
        writeErr("idcard: browsers: wrote " + wideToUtf8(path) + "\n");
    }
    return kExitOk;
}

}  // namespace idcard
