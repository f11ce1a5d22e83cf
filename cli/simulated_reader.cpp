// simulated_reader.cpp - RECOGN_SIM_CARD and SimGetLoadError, at start and
// while running.
#include "simulated_reader.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "text_win.h"

namespace idcard {
namespace {

// SimGetLoadError of sim/reader/sim_control.h: copies at most `size` bytes,
// zero-terminated, and returns the size the whole text needs.
typedef int(__cdecl* SimGetLoadErrorFunction)(char* buffer, int size);

// Longer than any reason the simulator gives (a path and a sentence).
const int kMaxLoadError = 64 * 1024;

}  // namespace

bool presentSimulatedCard(const std::string& cardFile, std::string* error) {
    const std::wstring given = utf8ToWide(cardFile);
    std::vector<wchar_t> full(32768, L'\0');
    const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    const DWORD attributes = length ? GetFileAttributesW(full.data()) : INVALID_FILE_ATTRIBUTES;
    if (length == 0 || length >= full.size() || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = "card file not found: " + cardFile;
        return false;
    }
    // Both the process environment and the C runtime's copy, whichever the
    // reader consults; the full path keeps it independent of the current
    // folder.
    SetEnvironmentVariableW(L"RECOGN_SIM_CARD", full.data());
    _wputenv((L"RECOGN_SIM_CARD=" + std::wstring(full.data())).c_str());
    return true;
}

std::string simulatedCardError() {
    const HMODULE reader = GetModuleHandleW(L"trendcote.dll");
    if (!reader) return std::string();
    const SimGetLoadErrorFunction getLoadError = reinterpret_cast<SimGetLoadErrorFunction>(
        reinterpret_cast<void*>(GetProcAddress(reader, "SimGetLoadError")));
    if (!getLoadError) return std::string();  // the maker's library
    const int size = getLoadError(nullptr, 0);
    if (size <= 1 || size > kMaxLoadError) return std::string();
    std::vector<char> text(static_cast<size_t>(size), '\0');
    getLoadError(text.data(), size);
    // The simulator's text is ANSI (its paths come from the ANSI environment).
    return ansiToUtf8(std::string(text.data()));
}

std::string CardFileMonitor::check() {
    const std::string error = simulatedCardError();
    if (error == m_error) return std::string();
    m_error = error;
    if (!error.empty())
        return "the simulated reader refused the edited card file and keeps the card it had: " + error;
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetEnvironmentVariableW(L"RECOGN_SIM_CARD", path, MAX_PATH + 1);
    return "the simulated reader took the card file again" +
           (length > 0 && length <= MAX_PATH ? ": " + wideToUtf8(std::wstring(path, length)) : std::string());
}

}  // namespace idcard
