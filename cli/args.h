// args.h - command-line parsing of idcard.exe. Pure: works on UTF-8 strings,
// no Windows calls, so every rule can be tested in a table.
#ifndef IDCARD_ARGS_H
#define IDCARD_ARGS_H

#include <string>
#include <vector>

#include "serve/serve_limits.h"

namespace idcard {

enum class Command { None, Help, Read, Watch, Serve, VendorCheck, Settings, Stop, Browsers, Doctor };

struct ServeOptions {
    unsigned port = serve::kDefaultPort;     // 0: any free port
    bool portGiven = false;                  // --port given: that port only
    std::string address = "127.0.0.1";       // or "::1"
    std::vector<std::string> allowOrigins;   // normal forms (serve/security.h)
    bool printToken = false;                 // print the token and exit
    bool given = false;                      // any serve option was given
};

struct Options {
    Command command = Command::None;
    bool json = false;
    std::string photoPath = "photo.bmp";  // read only; relative to the current folder
    std::string cardFile;                 // simulated reader's card file; empty: none
    int count = 0;                        // watch only; 0 means until stopped
    ServeOptions serve;                   // serve only
    std::vector<std::string> operands;    // vendor-check: the folder; settings: SECTION.KEY=VALUE items
    bool ifMissing = false;               // settings: leave keys that are set already
    bool checkOnly = false;               // settings: check the items, write nothing
    std::string folder;                   // stop: the installation whose programs end too
    std::vector<std::string> browserOrigins;  // browsers: the --allow origins, normal forms
    std::string writeFolder;              // browsers: --write's folder; empty: print only
};

struct ParseResult {
    bool ok = false;
    Options options;
    std::string error;  // set when !ok: one line for the user
};

// Parses the arguments that follow the program name. Options may stand before
// or after the command and take their value as "--opt VALUE" or "--opt=VALUE".
// "--help" (or "-h", or the command "help") wins over every other argument.
ParseResult parseArguments(const std::vector<std::string>& args);

// The text of "idcard --help": commands, options and the exit codes.
std::string usageText();

}  // namespace idcard

#endif
