// service_choice.h - which idcard.exe the tray runs, and its command line.
// Pure: the file system is asked through the callbacks given.
#ifndef IDCARD_TRAY_SERVICE_CHOICE_H
#define IDCARD_TRAY_SERVICE_CHOICE_H

#include <functional>
#include <string>
#include <vector>

namespace idcard {
namespace tray {

struct ServiceChoiceFacts {
    std::wstring configured;  // the settings file's [desk] service, "" when absent
    std::wstring trayFolder;  // the folder of idcard-tray.exe, no trailing backslash
    bool system64 = true;     // the system runs 64-bit programs
    std::function<bool(const std::wstring& path)> exists;
};

// The configured path when it is set (whether or not it exists: a wrong
// setting is reported, not replaced by a guess); else the first of
// idcard.exe beside the tray, x86\idcard.exe, x64\idcard.exe (skipped on a
// 32-bit system) that exists, preferring one whose folder holds the maker's
// trendcote.dll; "" when there is none.
std::wstring chooseService(const ServiceChoiceFacts& facts);

// One argument quoted for CommandLineToArgvW and the C runtime: as it is
// when it needs no quotes, else in double quotes with the backslashes before
// a quote (and before the closing quote) doubled.
std::wstring quoteArgument(const std::wstring& argument);

// "<program>" serve <arguments...>: the service's command line.
std::wstring serviceCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

}  // namespace tray
}  // namespace idcard

#endif
