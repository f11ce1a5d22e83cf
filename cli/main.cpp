// main.cpp - idcard.exe: command-line host of recogn.dll. Parses the
// arguments, checks the code page, loads recogn.dll, points the simulated
// reader at a card file when asked, and runs the command.
#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "console_out.h"
#include "exit_codes.h"
#include "recogn_library.h"
#include "simulated_reader.h"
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
    if (options.command == Command::VendorCheck) return runVendorCheck(options);
    if (options.command == Command::Settings) return runSettings(options);
    if (options.command == Command::Stop) return runStop(options);
    if (options.command == Command::Browsers) return runBrowsers(options);
    const std::string codePage = codePageWarning();
    if (!codePage.empty()) writeErr("idcard: " + codePage + "\n");

    if (!options.cardFile.empty()) {
        std::string error;
        if (!presentSimulatedCard(options.cardFile, &error)) {
            writeErr("idcard: " + error + "\n");
            return kExitBadArgument;
        }
    }

    // doctor loads recogn.dll itself: one that does not load is a finding.
    if (options.command == Command::Doctor) return runDoctor(options);
    const RecognLibrary library = loadRecognLibrary();
    if (library.status != RecognLoadStatus::Loaded) {
        writeErr("idcard: " + library.message + "\n");
        return library.status == RecognLoadStatus::HostLibraryMissing ? kExitHostLibraryMissing : kExitRecognMissing;
    }
    if (options.command == Command::Serve) return runServe(library, options);
    return options.command == Command::Read ? runRead(library, options) : runWatch(library, options);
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
