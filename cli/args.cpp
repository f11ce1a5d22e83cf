// args.cpp - command-line parsing and the help text of idcard.exe.
#include "args.h"

#include <algorithm>
#include <cstddef>

#include "browser_policies.h"
#include "serve/security.h"

namespace idcard {
namespace {

// Largest --count accepted: far above any real use, far below int overflow.
const int kMaxCount = 1000000;

// The match is exact and case-sensitive. "--Help" and "--help=x" are not help flags, so the parser
// judges them as ordinary arguments and refuses them as unknown options.
bool isHelpFlag(const std::string& arg) { return arg == "--help" || arg == "-h" || arg == "/?"; }

// Digits only, 1..kMaxCount; anything else (sign, blank, "3x") is refused.
bool parseCount(const std::string& text, int* value) {
    // Seven characters is the length of kMaxCount written out, so n can reach 9999999 at most and
    // fits even a 32-bit long. Leading zeros count toward the length: "0000005" gives 5,
    // "00000005" is refused.
    if (text.empty() || text.size() > 7) return false;
    long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // Shifts the earlier digits one decimal place and adds the new one: "120" takes n through
        // 1, 12 and 120.
        n = n * 10 + (c - '0');
    }
    // Zero is refused here because Options::count uses 0 for "until stopped". The result is stored
    // after this last test, so a refused text leaves the caller's number as it was.
    if (n < 1 || n > kMaxCount) return false;
    *value = static_cast<int>(n);
    return true;
}

// "--port": 0 (any free port) to 65535.
bool parsePort(const std::string& text, unsigned* value) {
    // Five characters keep n at 99999 or below, so the sum cannot overflow before the range test
    // after the loop.
    if (text.empty() || text.size() > 5) return false;
    unsigned long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    // Catches the five-digit numbers above the range: "65535" passes, "65536" does not. Zero
    // passes, unlike in parseCount.
    if (n > 65535) return false;
    *value = static_cast<unsigned>(n);
    return true;
}

// Shared by the two messages that list the commands, for an unknown one and for a missing one. A
// new command needs its name here as well as in the chain of comparisons in parseArguments.
const char kCommandList[] = "read, watch, serve, vendor-check, settings, stop, browsers or doctor";

// Leaves ok at its default of false and the options at their defaults, so whatever was parsed
// before the error does not reach the caller.
ParseResult failure(const std::string& message) {
    ParseResult result;
    result.error = message;
    return result;
}

}  // namespace

// Works in three passes: a search for a help flag, a loop that sorts each argument into command,
// operand or option, and then the checks of which option belongs to which command. The first
// problem found ends the parse with one message. Values are checked as text; whether a path or
// folder exists is not looked at here.
ParseResult parseArguments(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (isHelpFlag(arg)) {
            // Help starts from a fresh result, so the other arguments are neither parsed nor
            // checked: "read --bogus --help" gives help, not an error.
            ParseResult help;
            help.ok = true;
            help.options.command = Command::Help;
            return help;
        }

    Options options;
    // These flags record that an option was present, which its value cannot show: photoPath
    // already holds "photo.bmp" without --photo. They serve to refuse repeats and, after the loop,
    // options of another command.
    bool photoGiven = false, cardGiven = false, countGiven = false, jsonGiven = false;
    bool ifMissingGiven = false, folderGiven = false, allowGiven = false, writeGiven = false;

    // An index rather than a range loop, because takeValue moves i forward when an option's value
    // is the next argument.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Everything that does not begin with two dashes is handled in this branch: the command
        // word, operands, and malformed options.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            // An empty argument or one with a single dash, such as "-x", is refused before the
            // operand test, so an operand can never begin with a dash.
            if (arg.empty() || arg[0] == '-') return failure("unknown option '" + arg + "'");
            // These two commands collect the plain words after them. The command must come first:
            // in "settings serve.port=17600" the item is an operand with its "=" kept, while in
            // the reverse order the item would be taken for an unknown command.
            if (options.command == Command::VendorCheck || options.command == Command::Settings) {
                options.operands.push_back(arg);
                continue;
            }
            // A second plain word is an error for the other commands, so "read watch" fails on
            // "watch" instead of replacing the first command.
            if (options.command != Command::None) return failure("unexpected argument '" + arg + "'");
            if (arg == "read") options.command = Command::Read;
            else if (arg == "watch") options.command = Command::Watch;
            else if (arg == "serve") options.command = Command::Serve;
            else if (arg == "vendor-check") options.command = Command::VendorCheck;
            else if (arg == "settings") options.command = Command::Settings;
            else if (arg == "stop") options.command = Command::Stop;
            else if (arg == "browsers") options.command = Command::Browsers;
            else if (arg == "doctor") options.command = Command::Doctor;
            else if (arg == "help") {
                // Reached while no command is set yet. Options read before the word are dropped
                // with the old result, and arguments after it are not looked at.
                ParseResult help;
                help.ok = true;
                help.options.command = Command::Help;
                return help;
            } else return failure("unknown command '" + arg + "' (expected " + kCommandList + ")");
            continue;
        }

        // "--name=value" or "--name value".
        std::string name = arg, value;
        bool inlineValue = false;
        // The first "=" divides name from value, so later ones stay in the value:
        // "--photo=a=b.bmp" gives the name "--photo" and the value "a=b.bmp".
        const std::size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            // Kept apart from the value itself, so that "--json=" is still seen as carrying a
            // value and refused, and "--photo=" does not go on to take the next argument.
            inlineValue = true;
        }
        // Called by the options that need a value, and at most once for each, since it may consume
        // an argument. It captures by reference: it fills value and advances i in the enclosing
        // loop.
        auto takeValue = [&]() -> bool {
            if (!inlineValue) {
                // The option was the last argument, so there is nothing to take.
                if (i + 1 >= args.size()) return false;
                // Stepping i here keeps the loop from reading the value again as a command or
                // option. The argument is taken as it stands, without a look at its first
                // characters.
                value = args[++i];
            }
            // An empty value counts as missing, whether it came as "--photo=" or as an empty next
            // argument.
            return !value.empty();
        };

        // No command check follows for --json after the loop, so it is accepted with every
        // command.
        if (name == "--json") {
            if (inlineValue) return failure("option --json takes no value");
            if (jsonGiven) return failure("option --json given twice");
            jsonGiven = true;
            options.json = true;
        } else if (name == "--photo" || name == "--card" || name == "--count") {
            // Points at the flag of the option at hand, so one test and one assignment serve all
            // three. A repeat is refused even when both values are the same.
            bool* given = name == "--photo" ? &photoGiven : name == "--card" ? &cardGiven : &countGiven;
            if (*given) return failure("option " + name + " given twice");
            *given = true;
            if (!takeValue()) return failure("option " + name + " needs a value");
            // The count is parsed straight into options. The limit in the message below is written
            // out, so it has to change together with kMaxCount.
            if (name == "--photo") options.photoPath = value;
            else if (name == "--card") options.cardFile = value;
            else if (!parseCount(value, &options.count))
                return failure("option --count needs a whole number from 1 to 1000000, not '" + value + "'");
        } else if (name == "--port" || name == "--address" || name == "--allow-origin" || name == "--print-token") {
            // One flag for the whole group, which the check after the loop uses to refuse these
            // options outside serve.
            options.serve.given = true;
            if (name == "--print-token") {
                if (inlineValue) return failure("option --print-token takes no value");
                // A repeat of --print-token changes nothing, and a repeated --port or --address
                // replaces the earlier value; this group has no test for being given twice.
                options.serve.printToken = true;
            } else if (!takeValue()) {
                return failure("option " + name + " needs a value");
            } else if (name == "--port") {
                // Recorded apart from the number, because a port equal to the default must still
                // be told from no --port at all.
                options.serve.portGiven = true;
                if (!parsePort(value, &options.serve.port))
                    return failure("option --port needs a port number from 0 to 65535, not '" + value + "'");
            } else if (name == "--address") {
                // An exact text comparison against the two loopback addresses, so names such as
                // "localhost" and other spellings of the same address are refused.
                if (value != "127.0.0.1" && value != "::1")
                    return failure("option --address takes 127.0.0.1 or ::1 only (the service is for this machine)");
                options.serve.address = value;
            } else {
                // The normal form is what gets stored, and an empty one marks text that is not an
                // origin. Each use of the option adds an entry.
                const std::string origin = serve::normalOrigin(value);
                if (origin.empty())
                    return failure("option --allow-origin needs an origin such as http://localhost:8080, not '" +
                                   value + "'");
                options.serve.allowOrigins.push_back(origin);
            }
        } else if (name == "--if-missing" || name == "--check") {
            // Both options are plain switches that may stand together or be repeated. They share
            // one flag because the later check treats them alike.
            if (inlineValue) return failure("option " + name + " takes no value");
            ifMissingGiven = true;
            (name == "--check" ? options.checkOnly : options.ifMissing) = true;
        } else if (name == "--allow") {
            allowGiven = true;
            if (!takeValue()) return failure("option --allow needs an origin, e.g. --allow https://his.example.org");
            // An empty text means no problem. That also guarantees that the normal form taken
            // below is not empty, since policyOriginProblem tests it first.
            const std::string problem = policyOriginProblem(value);
            if (!problem.empty()) return failure("option --allow: " + problem);
            const std::string origin = serve::normalOrigin(value);
            // Compares normal forms, so two spellings with the same normal form are stored once.
            // The order of first appearance is kept and becomes the order in the policy lists.
            if (std::find(options.browserOrigins.begin(), options.browserOrigins.end(), origin) ==
                options.browserOrigins.end())
                options.browserOrigins.push_back(origin);
        } else if (name == "--write") {
            // A single folder is written to, so a second --write is refused rather than replacing
            // the first.
            if (writeGiven) return failure("option --write given twice");
            writeGiven = true;
            if (!takeValue()) return failure("option --write needs the folder to write the policy files into");
            options.writeFolder = value;
        } else if (name == "--folder") {
            if (folderGiven) return failure("option --folder given twice");
            folderGiven = true;
            if (!takeValue()) return failure("option --folder needs a value");
            options.folder = value;
        } else {
            // Names the part before "=", so a value typed after a wrong option is not repeated in
            // the message. A bare "--" ends here too.
            return failure("unknown option '" + name + "'");
        }
    }

    // The checks from here on need the final command. They wait for the end of the loop because
    // options may come first, as in "--count 3 watch".
    if (options.command == Command::None) return failure(std::string("no command given (expected ") + kCommandList + ")");
    if (photoGiven && options.command != Command::Read) return failure("option --photo belongs to the read command");
    if (countGiven && options.command != Command::Watch) return failure("option --count belongs to the watch command");
    if (options.serve.given && options.command != Command::Serve)
        return failure("options --port, --address, --allow-origin and --print-token belong to the serve command");
    if (ifMissingGiven && options.command != Command::Settings)
        return failure("options --if-missing and --check belong to the settings command");
    if (folderGiven && options.command != Command::Stop) return failure("option --folder belongs to the stop command");
    // The flags are tested rather than the stored values, as in the checks above, so the outcome
    // depends on what was typed and not on defaults.
    if ((allowGiven || writeGiven) && options.command != Command::Browsers)
        return failure("options --allow and --write belong to the browsers command");
    // Each accepted --allow leaves at least one origin in the list, so an empty list means the
    // option was not given.
    if (options.command == Command::Browsers && options.browserOrigins.empty())
        return failure("browsers needs the web systems' origins: idcard browsers --allow https://his.example.org");

    // Exactly one folder: none and two are both refused. A folder name with spaces has to arrive
    // as one argument.
    if (options.command == Command::VendorCheck && options.operands.size() != 1)
        return failure("vendor-check takes one folder: idcard vendor-check FOLDER");
    // Only the presence of items is checked here; their SECTION.KEY=VALUE form is not examined by
    // this parser.
    if (options.command == Command::Settings && options.operands.empty())
        return failure("settings takes SECTION.KEY=VALUE items, e.g. idcard settings serve.port=17600");

    ParseResult result;
    result.ok = true;
    result.options = options;
    return result;
}

// A constant text that takes nothing from the parser or from the defaults in Options. A changed
// option, default or limit has to be changed here by hand as well.
std::string usageText() {
    return "Usage: idcard <command> [options]\n"
           "\n"
           "Reads identity cards through recogn.dll and the reader beside it.\n"
           "\n"
           "Commands:\n"
           "  read     read the card on the reader once: print its kind and every\n"
           "           field, and save its photo as a BMP file\n"
           "  watch    report every card placed on the reader, one line each, until\n"
           "           Ctrl+C or the end of standard input (with --count: until N\n"
           "           cards, whatever standard input does)\n"
           "  serve    a local HTTP service for browsers and programs of any kind\n"
           "           (see the integration guide): /v1/status, /v1/read,\n"
           "           /v1/events (WebSocket), until Ctrl+C or POST /v1/stop\n"
           "  vendor-check FOLDER\n"
           "           check the reader maker's trendcote.dll and WltRS.dll in FOLDER\n"
           "           without loading them: both there, one bitness, every entry\n"
           "           point recogn.dll calls; prints x86 or x64 first (exit codes 0,\n"
           "           2, 3, 11, 12)\n"
           "  settings SECTION.KEY=VALUE...\n"
           "           set keys of this user's settings file (%LOCALAPPDATA%\\recogn\\\n"
           "           settings.ini), keeping every other line: serve.port,\n"
           "           serve.allow_origins (origins separated by spaces),\n"
           "           serve.logon_start (1 or 0), desk.service (a path)\n"
           "  stop     ask this user's service to stop (POST /v1/stop with the token,\n"
           "           only to the port its idcard-serve.port file names);\n"
           "           with --folder, also end every program running from that\n"
           "           folder (the tray first), as an installer does\n"
           "  browsers --allow ORIGIN... [--write FOLDER]\n"
           "           print the browser policies that let these web origins reach the\n"
           "           service without a prompt (Chrome and Edge: a .reg file for\n"
           "           Windows and JSON for Linux; Firefox: policies.json); --write\n"
           "           writes them into FOLDER\n"
           "  doctor   check this machine for the help desk: the service and its port,\n"
           "           the allowed origins, the browsers' policies, the maker's\n"
           "           libraries and their bitness, the reader, the service log's\n"
           "           last errors (--json for a script; exit code 13 when it lists\n"
           "           something to look at)\n"
           "  help     show this text\n"
           "\n"
           "Options:\n"
           "  --json         print JSON (UTF-8): read and doctor print one object,\n"
           "                 watch one object per line\n"
           "  --photo PATH   read: where to save the photo (default photo.bmp in the\n"
           "                 current folder)\n"
           "  --count N      watch: stop after N cards\n"
           "  --card FILE    simulated reader only: present the card described in\n"
           "                 FILE (sets RECOGN_SIM_CARD before the reader loads)\n"
           "  --port N       serve: this port on 127.0.0.1 only (0: any free port);\n"
           "                 without it the port of settings.ini (default 17600), or\n"
           "                 where another user's service holds it the next free one\n"
           "                 of the nine after it; the first line printed names it\n"
           "  --address A    serve: 127.0.0.1 (default) or ::1\n"
           "  --allow-origin ORIGIN  serve: a web origin whose pages may call the\n"
           "                 service, e.g. http://localhost:8080 (repeatable; instead\n"
           "                 of allow_origins in settings.ini; also one per line in\n"
           "                 serve-origins.txt beside idcard.exe)\n"
           "  --print-token  serve: print the token for programs and exit\n"
           "  --if-missing   settings: set only the keys the file does not have yet\n"
           "  --check        settings: check the items, change nothing\n"
           "  --folder DIR   stop: the installation folder whose programs end too\n"
           "  --allow ORIGIN browsers: a web system's origin (repeatable)\n"
           "  --write FOLDER browsers: write the policy files into FOLDER\n"
           "  -h, --help     show this text\n"
           "\n"
           "Exit codes:\n"
           "  0  done\n"
           "  1  other failure (see the message)\n"
           "  2  bad argument: unknown command or option, bad value, card file not found\n"
           "  3  trendcote.dll (reader) or WltRS.dll (photo decoder) missing beside recogn.dll,\n"
           "     of the other bitness (32-bit beside the 64-bit recogn.dll, or the reverse),\n"
           "     or not loadable (damaged, or a DLL it needs missing; the reason is shown)\n"
           "  4  no reader found on any connection (COM, USB, HID)\n"
           "  5  no card on the reader (watch --count: stopped before N cards)\n"
           "  6  read: the fields were printed but the photo could not be saved\n"
           "  7  recogn.dll missing beside idcard.exe, of the other bitness, not loadable,\n"
           "     or not this library\n"
           "  8  qx.dll (host library that recogn.dll imports) missing beside recogn.dll,\n"
           "     of the other bitness, not loadable, or lacking one of the six functions\n"
           "     recogn.dll imports\n"
           "  9  simulated reader only: the card file does not load (reason and line shown)\n"
           "  10 serve: the port is in use on 127.0.0.1 or ::1 (another program has it,\n"
           "     every port of the range is taken, or this user's service runs already)\n"
           "  11 vendor-check: the maker's libraries differ in bitness, or are for\n"
           "     another machine (ARM64)\n"
           "  12 vendor-check: a maker's library is damaged, not a DLL, or lacks an\n"
           "     entry point recogn.dll calls\n"
           "  13 doctor: the report lists something to look at\n"
           "\n"
           "recogn.dll gives text in GBK (code page 936). When the system's ANSI code page\n"
           "is another, idcard says so on standard error and still decodes it as GBK.\n";
}

}  // namespace idcard
