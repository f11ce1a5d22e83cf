// service_choice.cpp - finding idcard.exe and quoting its command line.
#include "service_choice.h"

namespace idcard {
namespace tray {

// Picks the service program by asking the exists callback folder by folder, then builds a command
// line whose parts are each quoted to survive being split again. A folder that also holds the DLL
// wins at once; the first program found without it is kept in case no folder has both.
std::wstring chooseService(const ServiceChoiceFacts& facts) {
    if (!facts.configured.empty()) return facts.configured;
    std::vector<std::wstring> folders = {facts.trayFolder, facts.trayFolder + L"\\x86"};
    if (facts.system64) folders.push_back(facts.trayFolder + L"\\x64");
    std::wstring first;
    for (const std::wstring& folder : folders) {
        const std::wstring program = folder + L"\\idcard.exe";
        if (!facts.exists(program)) continue;
        if (facts.exists(folder + L"\\trendcote.dll")) return program;
        if (first.empty()) first = program;
    }
    return first;
}

std::wstring quoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote, so they are counted until the next
        // character decides. One backslash and a quote become three backslashes and the quote;
        // before other characters the count is unchanged.
        if (c == L'"') quoted.append(backslashes * 2 + 1, L'\\');
        else quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // Doubled so that an argument ending in a backslash does not escape the closing quote.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring serviceCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    std::wstring line = quoteArgument(program) + L" serve";
    for (const std::wstring& argument : arguments) line += L" " + quoteArgument(argument);
    return line;
}

}  // namespace tray
}  // namespace idcard
