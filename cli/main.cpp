// main.cpp - idcard.exe: command-line host of recogn.dll. Parses the
// arguments, points the simulated reader at a card file when asked, and runs
// the command.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "console_out.h"
#include "exit_codes.h"
#include "text_win.h"

namespace {

using namespace idcard;

// The arguments after the program name, in UTF-8, from the wide command line
// so that non-ASCII paths survive whatever the ANSI code page is.
std::vector<std::string> commandLineArguments() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return args;
    for (int i = 1; i < count; ++i) args.push_back(wideToUtf8(wide[i]));
    LocalFree(wide);
    return args;
}

// The simulated trendcote.dll reads RECOGN_SIM_CARD when recogn.dll loads it
// inside InitIdCard, so setting it here, before InitIdCard, is enough. Both
// the process environment and the C runtime's copy are set, whichever the
// reader consults. The full path keeps it independent of the current folder.
int presentSimulatedCard(const std::string& cardFile) {
    const std::wstring given = utf8ToWide(cardFile);
    std::vector<wchar_t> full(32768, L'\0');
    const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    const DWORD attributes = length ? GetFileAttributesW(full.data()) : INVALID_FILE_ATTRIBUTES;
    if (length == 0 || length >= full.size() || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        writeErr("idcard: card file not found: " + cardFile + "\n");
        return kExitBadArgument;
    }
    SetEnvironmentVariableW(L"RECOGN_SIM_CARD", full.data());
    _wputenv((L"RECOGN_SIM_CARD=" + std::wstring(full.data())).c_str());
    return kExitOk;
}

int run() {
    const ParseResult parsed = parseArguments(commandLineArguments());
    if (!parsed.ok) {
        writeErr("idcard: " + parsed.error + "\nRun 'idcard --help' for usage.\n");
        return kExitBadArgument;
    }
    const Options& options = parsed.options;
    if (options.command == Command::Help) {
        writeOut(usageText());
        return kExitOk;
    }
    if (!options.cardFile.empty()) {
        const int presented = presentSimulatedCard(options.cardFile);
        if (presented != kExitOk) return presented;
    }
    if (options.command == Command::Serve) return runServe(options);
    return options.command == Command::Read ? runRead(options) : runWatch(options);
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const std::exception& e) {
        idcard::writeErr(std::string("idcard: ") + e.what() + "\n");
    } catch (...) {
        idcard::writeErr("idcard: unexpected failure\n");
    }
    return idcard::kExitFailure;
}
