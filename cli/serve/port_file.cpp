// port_file.cpp - reading, writing and removing the port file.
#include "port_file.h"

#include <windows.h>

#include "file_text.h"
#include "port_choice.h"
#include "text_win.h"
#include "user_profile.h"

namespace idcard {
namespace serve {

// Names, reads, replaces and removes the small text file that tells a user's other programs the
// listening port. Writing takes its text from portFileText and reading hands it to
// parsePortFileText, so both share one format. With an empty path a read gives false, a write
// fails with an error and a removal does nothing.
std::wstring defaultPortFilePath() { return userDataFile(L"idcard-serve.port"); }

bool readPortFile(const std::wstring& path, unsigned* port) {
    std::string text;
    return !path.empty() && readFileText(path, 64, &text) && parsePortFileText(text, port);
}

bool writePortFile(const std::wstring& path, unsigned port, std::string* error) {
    if (path.empty()) {
        *error = "the user's profile folder (LOCALAPPDATA) is not known";
        return false;
    }
    const std::size_t slash = path.find_last_of(L'\\');
    // The result is ignored because the call also fails when the folder exists; a folder really
    // missing makes CreateFileW below fail.
    if (slash != std::wstring::npos) CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    const std::wstring next = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".new";
    const std::string text = portFileText(port);
    const HANDLE file = CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    if (ok) {
        DWORD written = 0;
        ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
        // Closed before the move: the handle shares nothing, so Windows would refuse to rename the
        // file while it is open.
        CloseHandle(file);
        if (ok) ok = MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
        // A failed write or move leaves no .new file behind, and the old port file stays as it
        // was.
        if (!ok) DeleteFileW(next.c_str());
    }
    if (!ok) *error = "cannot write the port file " + wideToUtf8(path);
    return ok;
}

void removePortFile(const std::wstring& path, unsigned port) {
    unsigned named = 0;
    if (readPortFile(path, &named) && named == port) DeleteFileW(path.c_str());
}

}  // namespace serve
}  // namespace idcard
