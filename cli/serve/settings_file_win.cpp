// settings_file_win.cpp - settings.ini read, saved in one step (a new file
// moved over the old one), and watched with a folder change notification.
#include "settings_file_win.h"

#include <windows.h>

#include <thread>
#include <utility>

#include "file_text.h"
#include "text_win.h"
#include "user_profile.h"

namespace idcard {
namespace serve {
namespace {

// Far more than the three keys need; a larger file is not read whole.
const std::size_t kMaxSettingsBytes = 64 * 1024;
// Changes this close together are one change.
const DWORD kSettleMs = 100;
// Where no change notification can be had, the file is looked at this often.
const DWORD kPollMs = 2000;

// The file's text; "" when there is no file. False when it is there but
// cannot be read.
bool readSettingsText(const std::wstring& path, std::string* text) {
    text->clear();
    if (readFileText(path, kMaxSettingsBytes + 1, text)) return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

ServeSettings settingsOf(const std::wstring& path, const std::string& text, bool readable,
                         std::vector<std::string>* problems) {
    if (!readable) {
        problems->push_back("cannot read " + wideToUtf8(path) + "; the defaults are used");
        return ServeSettings();
    }
    if (text.size() > kMaxSettingsBytes) {
        problems->push_back(wideToUtf8(path) + " is larger than 64 KiB; the defaults are used");
        return ServeSettings();
    }
    return readServeSettings(text, problems);
}

std::wstring folderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

}  // namespace

std::wstring settingsFilePath() { return userDataFile(L"settings.ini"); }

ServeSettings loadSettings(const std::wstring& path, std::vector<std::string>* problems) {
    std::string text;
    const bool readable = readSettingsText(path, &text);
    return settingsOf(path, text, readable, problems);
}

bool saveSettings(const std::wstring& path, const ServeSettings& settings, std::string* error) {
    const std::string problem = settingsProblem(settings);
    if (!problem.empty()) {
        *error = problem;
        return false;
    }
    return editSettingsFile(
        path, [&settings](const std::string& text) { return withServeSettings(text, settings); }, error);
}

bool editSettingsFile(const std::wstring& path, const std::function<std::string(const std::string& text)>& edit,
                      std::string* error) {
    if (path.empty()) {
        *error = "the user's profile folder (LOCALAPPDATA) is not known";
        return false;
    }
    CreateDirectoryW(folderOf(path).c_str(), nullptr);
    std::string previous;
    if (!readSettingsText(path, &previous) || previous.size() > kMaxSettingsBytes) {
        *error = "cannot read " + wideToUtf8(path) + " to keep its other lines";
        return false;
    }
    const std::string text = edit(previous);
    if (text == previous) return true;

    const std::wstring next = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".new";
    const HANDLE file = CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = "cannot write " + wideToUtf8(next);
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    ok = FlushFileBuffers(file) && ok;
    CloseHandle(file);
    if (ok) ok = MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!ok) {
        DeleteFileW(next.c_str());
        *error = "cannot write " + wideToUtf8(path);
    }
    return ok;
}

struct SettingsWatch::State {
    std::wstring path;
    Changed changed;
    HANDLE stop = nullptr;
    std::thread thread;
    std::string text;  // as last seen
    bool readable = true;

    // Calls `changed` when the text differs from the last seen.
    void look() {
        std::string now;
        const bool nowReadable = readSettingsText(path, &now);
        if (now == text && nowReadable == readable) return;
        text = now;
        readable = nowReadable;
        std::vector<std::string> problems;
        const ServeSettings settings = settingsOf(path, text, readable, &problems);
        changed(settings, problems);
    }

    // True when stop was asked for within `ms`.
    bool stopped(DWORD ms) { return WaitForSingleObject(stop, ms) == WAIT_OBJECT_0; }

    void run() {
        const HANDLE change = FindFirstChangeNotificationW(
            folderOf(path).c_str(), FALSE,
            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
        if (change == INVALID_HANDLE_VALUE) {
            while (!stopped(kPollMs)) look();
            return;
        }
        const HANDLE handles[2] = {stop, change};
        for (;;) {
            if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
            // The other files of the folder (the token, the port file, the
            // logs) change too; whatever changed, the text tells.
            bool more = FindNextChangeNotification(change) != FALSE;
            for (int round = 0; more && round < 20; ++round) {
                const DWORD waited = WaitForMultipleObjects(2, handles, FALSE, kSettleMs);
                if (waited == WAIT_OBJECT_0) {
                    FindCloseChangeNotification(change);
                    return;
                }
                if (waited != WAIT_OBJECT_0 + 1) break;
                more = FindNextChangeNotification(change) != FALSE;
            }
            look();
            if (!more) {  // the notification broke: look at the file from time to time instead
                FindCloseChangeNotification(change);
                while (!stopped(kPollMs)) look();
                return;
            }
        }
        FindCloseChangeNotification(change);
    }
};

SettingsWatch::SettingsWatch(std::wstring path, Changed changed) : state_(new State) {
    state_->path = std::move(path);
    state_->changed = std::move(changed);
}

SettingsWatch::~SettingsWatch() { stop(); }

void SettingsWatch::start() {
    State& s = *state_;
    if (s.thread.joinable() || s.path.empty()) return;
    s.readable = readSettingsText(s.path, &s.text);
    s.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!s.stop) return;
    s.thread = std::thread([&s] { s.run(); });
}

void SettingsWatch::stop() {
    State& s = *state_;
    if (!s.thread.joinable()) return;
    SetEvent(s.stop);
    s.thread.join();
    CloseHandle(s.stop);
    s.stop = nullptr;
}

}  // namespace serve
}  // namespace idcard
