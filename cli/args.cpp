// args.cpp - command-line parsing and the help text of idcard.exe.
#include "args.h"

#include <cstddef>

#include "serve/security.h"

namespace idcard {
namespace {

// Largest --count accepted: far above any real use, far below int overflow.
const int kMaxCount = 1000000;

bool isHelpFlag(const std::string& arg) { return arg == "--help" || arg == "-h" || arg == "/?"; }

// Digits only, 1..kMaxCount; anything else (sign, blank, "3x") is refused.
bool parseCount(const std::string& text, int* value) {
    if (text.empty() || text.size() > 7) return false;
    long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > kMaxCount) return false;
    *value = static_cast<int>(n);
    return true;
}

// "--port": 0 (any free port) to 65535.
bool parsePort(const std::string& text, unsigned* value) {
    if (text.empty() || text.size() > 5) return false;
    unsigned long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 65535) return false;
    *value = static_cast<unsigned>(n);
    return true;
}

ParseResult failure(const std::string& message) {
    ParseResult result;
    result.error = message;
    return result;
}

}  // namespace

ParseResult parseArguments(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (isHelpFlag(arg)) {
            ParseResult help;
            help.ok = true;
            help.options.command = Command::Help;
            return help;
        }

    Options options;
    bool photoGiven = false, cardGiven = false, countGiven = false, jsonGiven = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (arg.empty() || arg[0] == '-') return failure("unknown option '" + arg + "'");
            if (options.command != Command::None) return failure("unexpected argument '" + arg + "'");
            if (arg == "read") options.command = Command::Read;
            else if (arg == "watch") options.command = Command::Watch;
            else if (arg == "serve") options.command = Command::Serve;
            else if (arg == "help") {
                ParseResult help;
                help.ok = true;
                help.options.command = Command::Help;
                return help;
            } else return failure("unknown command '" + arg + "' (expected read, watch or serve)");
            continue;
        }

        // "--name=value" or "--name value".
        std::string name = arg, value;
        bool inlineValue = false;
        const std::size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (!inlineValue) {
                if (i + 1 >= args.size()) return false;
                value = args[++i];
            }
            return !value.empty();
        };

        if (name == "--json") {
            if (inlineValue) return failure("option --json takes no value");
            if (jsonGiven) return failure("option --json given twice");
            jsonGiven = true;
            options.json = true;
        } else if (name == "--photo" || name == "--card" || name == "--count") {
            bool* given = name == "--photo" ? &photoGiven : name == "--card" ? &cardGiven : &countGiven;
            if (*given) return failure("option " + name + " given twice");
            *given = true;
            if (!takeValue()) return failure("option " + name + " needs a value");
            if (name == "--photo") options.photoPath = value;
            else if (name == "--card") options.cardFile = value;
            else if (!parseCount(value, &options.count))
                return failure("option --count needs a whole number from 1 to 1000000, not '" + value + "'");
        } else if (name == "--port" || name == "--address" || name == "--allow-origin" || name == "--print-token") {
            options.serve.given = true;
            if (name == "--print-token") {
                if (inlineValue) return failure("option --print-token takes no value");
                options.serve.printToken = true;
            } else if (!takeValue()) {
                return failure("option " + name + " needs a value");
            } else if (name == "--port") {
                if (!parsePort(value, &options.serve.port))
                    return failure("option --port needs a port number from 0 to 65535, not '" + value + "'");
            } else if (name == "--address") {
                if (value != "127.0.0.1" && value != "::1")
                    return failure("option --address takes 127.0.0.1 or ::1 only (the service is for this machine)");
                options.serve.address = value;
            } else {
                const std::string origin = serve::normalOrigin(value);
                if (origin.empty())
                    return failure("option --allow-origin needs an origin such as http://localhost:8080, not '" +
                                   value + "'");
                options.serve.allowOrigins.push_back(origin);
            }
        } else {
            return failure("unknown option '" + name + "'");
        }
    }

    if (options.command == Command::None) return failure("no command given (expected read, watch or serve)");
    if (photoGiven && options.command != Command::Read) return failure("option --photo belongs to the read command");
    if (countGiven && options.command != Command::Watch) return failure("option --count belongs to the watch command");
    if (options.serve.given && options.command != Command::Serve)
        return failure("options --port, --address, --allow-origin and --print-token belong to the serve command");

    ParseResult result;
    result.ok = true;
    result.options = options;
    return result;
}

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
           "  help     show this text\n"
           "\n"
           "Options:\n"
           "  --json         print JSON (UTF-8): read prints one object, watch one\n"
           "                 object per line\n"
           "  --photo PATH   read: where to save the photo (default photo.bmp in the\n"
           "                 current folder)\n"
           "  --count N      watch: stop after N cards\n"
           "  --card FILE    simulated reader only: present the card described in\n"
           "                 FILE (sets RECOGN_SIM_CARD before the reader loads)\n"
           "  --port N       serve: the port on 127.0.0.1 (default 17600; 0: any free\n"
           "                 port); the first line printed names it\n"
           "  --address A    serve: 127.0.0.1 (default) or ::1\n"
           "  --allow-origin ORIGIN  serve: a web origin whose pages may call the\n"
           "                 service, e.g. http://localhost:8080 (repeatable; also\n"
           "                 one per line in serve-origins.txt beside idcard.exe)\n"
           "  --print-token  serve: print the token for programs and exit\n"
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
           "  10 serve: the port is in use on 127.0.0.1 or ::1 (another program has it)\n"
           "\n"
           "recogn.dll gives text in GBK (code page 936). When the system's ANSI code page\n"
           "is another, idcard says so on standard error and still decodes it as GBK.\n";
}

}  // namespace idcard
