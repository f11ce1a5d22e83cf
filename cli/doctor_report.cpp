// doctor_report.cpp - findings, the text and JSON reports, the log's
// problem lines and the policies' cover.
#include "doctor_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "browser_policies.h"
#include "serve/allowed_origins.h"
#include "serve/security.h"

namespace idcard {
namespace {

using Json = nlohmann::ordered_json;

// Bytes kept of a line in logProblems; the "..." comes on top, so a cut line is 303 bytes long.
// The cut counts bytes and can fall inside a UTF-8 character.
const std::size_t kMaxLogLine = 300;

// Merges the two origin lists that the facts hold. The findings, the text and the JSON all call
// this, so they judge the same list.
std::vector<std::string> allowedOf(const DoctorFacts& facts) {
    serve::OriginSources sources;
    sources.settings = facts.settingsOrigins;
    sources.file = facts.fileOrigins;
    return serve::allowedOrigins(sources);
}

// The separator goes in front of an item only once the text holds something, so {"a", "b"} with ",
// " gives "a, b". An empty list gives `none`, which lets each caller choose its own word for it.
std::string joined(const std::vector<std::string>& items, const char* separator, const char* none) {
    if (items.empty()) return none;
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

// A finding's line as a sentence.
std::string sentence(std::string line) {
    // toupper is undefined for a negative char, hence the cast to unsigned char first. The guard
    // keeps an empty line from being indexed.
    if (!line.empty()) line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    return line;
}

// Puts the bitness into the words vendorArch uses, so the two can be compared. Any text but
// "64-bit" counts as x86.
std::string ownArch(const DoctorFacts& facts) { return facts.bitness == "64-bit" ? "x64" : "x86"; }

// Replaces runs that look like a card number (15 or more digits, an X
// allowed at the end) or a token (32 or more hex digits) with "[...]".
std::string scrubbed(const std::string& line) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        // Two runs are measured from the same start: hex digits up to j, decimal digits up to
        // `digits`. Decimal digits are hex digits too, so j never falls short of the plain digit
        // run.
        std::size_t j = i;
        while (j < line.size() && std::isxdigit(static_cast<unsigned char>(line[j]))) ++j;
        std::size_t digits = i;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
        // X is no hex digit, so only the decimal run can take it in, and only after 15 digits. For
        // 17 digits and an X, j stops at 17 and `digits` at 18.
        if (digits < line.size() && digits - i >= 15 && (line[digits] == 'X' || line[digits] == 'x')) ++digits;
        // The longer run is replaced or copied as one piece. With 15 digits followed by "abc" the
        // decimal run is 15 and the hex run 18, so all 18 characters give way to a single "[...]".
        const std::size_t run = std::max(j, digits);
        if (run > i && ((j - i) >= 32 || (digits - i) >= 15)) {
            out += "[...]";
            i = run;
        } else if (run > i) {
            // A run too short for either rule, such as the status 403, is copied unchanged.
            out.append(line, i, run - i);
            i = run;
        } else {
            out += line[i++];
        }
    }
    return out;
}

// The status of a request line "serve: GET /v1/read 403 origin=... 1 ms", or 0.
int requestStatus(const std::string& line) {
    // A line shorter than seven characters compares unequal here rather than throwing, so it
    // returns 0 like any other line that is no request.
    if (line.compare(0, 7, "serve: ") != 0) return 0;
    // The search starts at 7, just past the prefix, and finds the space after the method. In
    // "serve: GET /v1/read 403" that is index 10; the next space, at 19, ends the path, and the
    // status fills 20 to 22.
    const std::size_t path = line.find(' ', 7);
    if (path == std::string::npos) return 0;
    const std::size_t status = line.find(' ', path + 1);
    // Makes sure three characters follow the space, so the loop below can index them without
    // another check.
    if (status == std::string::npos || status + 4 > line.size()) return 0;
    int value = 0;
    for (std::size_t k = status + 1; k < status + 4; ++k) {
        if (!std::isdigit(static_cast<unsigned char>(line[k]))) return 0;
        value = value * 10 + (line[k] - '0');
    }
    // The three digits must end the line or be followed by a space; a longer number such as 4031
    // gives 0, and the line is then judged by its words.
    return status + 4 == line.size() || line[status + 4] == ' ' ? value : 0;
}

bool tellsOfAProblem(const std::string& line) {
    const int status = requestStatus(line);
    // A request line is judged by its status alone. Its path or origin may contain a word like
    // "error" without making a 200 a problem.
    if (status != 0) return status >= 400 && status != 404 && status != 409;
    // Matched as substrings of the lowered line, so entries must be lower case. The space in "not
    // " keeps "note" and "nothing" from matching.
    static const char* const kWords[] = {"warning", "cannot", "can't", "not ", "no reader", "missing", "did not",
                                         "failed", "refused", "error", "already", "in use", "settings.ini:"};
    std::string lowered = line;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : kWords)
        if (lowered.find(word) != std::string::npos) return true;
    return false;
}

// Lists the probed ports, with neighbouring free ones folded into one line: three free entries
// from 5000 to 5002 give "ports 5000-5002: free". Neighbours are taken by position, so the list
// must be in port order without gaps for the range to be true.
std::string portsText(const std::vector<DoctorPort>& ports, unsigned thisUser) {
    std::string text;
    for (std::size_t i = 0; i < ports.size();) {
        std::size_t j = i;
        while (j + 1 < ports.size() && ports[j + 1].holder == "free" && ports[i].holder == "free") ++j;
        const DoctorPort& p = ports[i];
        // The user's own service is told by its port number, which overrides the holder text from
        // the probe. thisUser is 0 when no service runs.
        const std::string holder = p.port == thisUser ? "this user's idcard serve" : p.holder;
        if (j > i) text += "  ports " + std::to_string(p.port) + "-" + std::to_string(ports[j].port) + ": free\n";
        else text += "  port " + std::to_string(p.port) + ": " + holder + (p.version.empty() ? "" : " " + p.version) + "\n";
        i = j + 1;
    }
    return text;
}

}  // namespace

std::vector<std::string> logProblems(const std::string& log, std::size_t max) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < log.size()) {
        std::size_t end = log.find('\n', from);
        // The last line may lack its newline; it then runs to the end of the log.
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || !tellsOfAProblem(line)) continue;
        // Scrubbing has to come before the cut. A card number lying across byte 300 would
        // otherwise be cut to fewer than 15 digits and its start would stay in the report.
        line = scrubbed(line);
        if (line.size() > kMaxLogLine) line = line.substr(0, kMaxLogLine) + "...";
        lines.push_back(line);
    }
    // The oldest lines go first: with 12 found and a max of 10, the first two are erased. The size
    // check also keeps the iterator from moving before the beginning.
    if (lines.size() > max) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(max));
    return lines;
}

// An origin that no policy covers still gets an entry, with an empty browser list; doctorText
// turns that into its "no policy" line.
std::vector<OriginCover> policyCover(const std::vector<std::string>& origins, const std::vector<DoctorPolicy>& policies) {
    std::vector<OriginCover> cover;
    for (const std::string& origin : origins) {
        // Origins of another kind are left out of the result altogether, so it can be shorter than
        // `origins`.
        if (serve::originKind(origin) != serve::OriginKind::Web) continue;
        OriginCover entry;
        entry.origin = origin;
        for (const DoctorPolicy& policy : policies) {
            // Firefox values are tested as domains and those of the other browsers as Chrome URL
            // patterns, so the browser name must be exactly "Firefox" to get the right test.
            const bool firefox = policy.browser == "Firefox";
            bool covers = false;
            for (const std::string& value : policy.values)
                covers = covers || (firefox ? firefoxDomainCovers(value, origin) : chromePatternCovers(value, origin));
            // Two covering policies of one browser name it once.
            if (covers && std::find(entry.browsers.begin(), entry.browsers.end(), policy.browser) == entry.browsers.end())
                entry.browsers.push_back(policy.browser);
        }
        cover.push_back(entry);
    }
    return cover;
}

// The order of the checks is the order of the report: libraries, service, reader, then origins. A
// new check belongs at the place its importance gives it.
std::vector<Finding> findingsOf(const DoctorFacts& facts) {
    std::vector<Finding> findings;
    const auto add = [&findings](std::string what, std::string fix) { findings.push_back({std::move(what), std::move(fix)}); };
    if (!facts.recognProblem.empty())
        add(facts.recognProblem, "copy recogn.dll and qx.dll of the package's folder of this bitness beside idcard.exe");
    // vendorArch holds a value only when vendorOk, so the bitness is compared in the else branch.
    // An x64 set beside a 32-bit idcard.exe gives "x64" against "x86" and is reported.
    if (!facts.vendorOk)
        add(facts.vendorMessage, "put the reader maker's trendcote.dll and WltRS.dll of one bitness beside idcard.exe");
    else if (facts.vendorArch != ownArch(facts))
        add("the reader maker's libraries are " + std::string(facts.vendorArch == "x64" ? "64-bit" : "32-bit") +
                " and this idcard.exe is " + facts.bitness,
            "run the idcard.exe of the package's " + facts.vendorArch + " folder, with the maker's libraries beside it");

    // Port 0 means no service of this user answered. What the service says of its reader counts
    // only when one did, hence the else.
    if (facts.servicePort == 0) {
        std::string what = "idcard serve does not run for this user";
        if (facts.portFileFound)
            what += " (its port file names port " + std::to_string(facts.portFilePort) +
                    ", where no idcard serve answers: the service ended without removing it)";
        add(what, "start it: the desk program starts it at log-on, or run idcard serve");
    } else if (facts.readerSource == "service" && !facts.serviceReader) {
        add("the service finds no card reader", "check the reader's cable and driver; for a serial reader set [COM] comport= in plugin.ini");
    }
    // Applies only when doctor opened the reader itself. With "not tried" neither reader finding
    // is added, since nothing is known about the reader.
    if (facts.readerSource == "opened" && !facts.readerFound)
        add(facts.readerMessage.empty() ? "no card reader found" : facts.readerMessage,
            "check the reader's cable and driver; for a serial reader set [COM] comport= in plugin.ini");

    const std::vector<std::string> allowed = allowedOf(facts);
    if (allowed.empty())
        add("no web system is allowed to use the reader (no origin in settings.ini or serve-origins.txt)",
            "add each web system's origin to allow_origins in settings.ini, e.g. allow_origins=https://his.example.org");
    for (const std::string& problem : facts.settingsProblems) add("settings.ini: " + problem, "correct the line in " + facts.settingsFile);
    for (const std::string& problem : facts.fileProblems) add("serve-origins.txt " + problem, "correct or remove the line");
    // Walks the merged list, so a warning is raised whichever of the two sources the origin came
    // from.
    for (const std::string& origin : allowed) {
        const std::string warning = serve::originWarning(origin);
        if (!warning.empty()) add(warning, "remove " + origin + " from the allowed origins unless that is meant");
    }
    return findings;
}

// Prints the findings it is given and works out none itself; the caller must pass those made from
// the same facts.
std::string doctorText(const DoctorFacts& facts, const std::vector<Finding>& findings) {
    std::string t = "idcard doctor " + facts.version + ", " + facts.bitness + ", in " + facts.folder + "\n\n";

    t += "Service\n";
    if (facts.servicePort != 0)
        t += "  running for this user on port " + std::to_string(facts.servicePort) + " (idcard serve " +
             facts.serviceVersion + ", reader " + (facts.serviceReader ? "found" : "not found") + ")\n";
    else
        t += "  not running for this user\n";
    t += "  port file " + facts.portFile + ": " +
         (facts.portFileFound ? std::to_string(facts.portFilePort) : std::string("none")) + "\n";
    t += portsText(facts.ports, facts.servicePort);

    t += "\nAllowed origins\n";
    t += "  settings.ini (" + facts.settingsFile + "): " +
         (facts.settingsFound ? joined(facts.settingsOrigins, " ", "none") : std::string("no file")) +
         "; first port " + std::to_string(facts.firstPort) + "\n";
    for (const std::string& problem : facts.settingsProblems) t += "    " + problem + "\n";
    t += "  serve-origins.txt beside idcard.exe: " + joined(facts.fileOrigins, " ", "none") + "\n";
    for (const std::string& problem : facts.fileProblems) t += "    " + problem + "\n";
    t += "  (origins given to a running service with --allow-origin are not seen here)\n";

    t += "\nBrowser policies (no prompt for these origins)\n";
    if (facts.policies.empty()) t += "  none found\n";
    for (const DoctorPolicy& p : facts.policies)
        t += "  " + p.browser + " " + p.policy + " (" + p.source + "): " + joined(p.values, " ", "empty") + "\n";
    for (const OriginCover& c : policyCover(allowedOf(facts), facts.policies))
        t += "  " + c.origin + ": " +
             (c.browsers.empty() ? std::string("no policy; each user is asked once in Chrome and Edge")
                                 : "no prompt in " + joined(c.browsers, ", ", "")) +
             "\n";

    t += "\nLibraries beside idcard.exe\n  ";
    for (std::size_t i = 0; i < facts.libraries.size(); ++i) {
        const DoctorLibrary& l = facts.libraries[i];
        // The first that applies is shown: missing, then the problem, then the bitness. A damaged
        // file therefore shows its problem even if its bitness is known.
        t += (i ? ", " : "") + l.name + " " +
             (!l.present ? std::string("missing") : !l.problem.empty() ? l.problem : l.bitness);
    }
    t += "\n  " + facts.vendorMessage + "\n";
    if (!facts.recognProblem.empty()) t += "  " + facts.recognProblem + "\n";

    t += "\nReader\n  ";
    // readerSource decides which fields count: serviceReader for "service", readerFound and the
    // connection details for "opened", and otherwise only the message with the reason.
    if (facts.readerSource == "service") t += std::string(facts.serviceReader ? "found" : "not found") + " (as the running service says)\n";
    else if (facts.readerSource == "opened")
        t += (facts.readerFound ? "found" + (facts.readerDetail ? " on " + facts.reader.connection +
                                                                      (facts.reader.port.empty() ? "" : " " + facts.reader.port)
                                                                : std::string())
                                : std::string("not found")) +
             " (opened by doctor)\n";
    else t += "not tried (" + facts.readerMessage + ")\n";

    t += "\nService log " + facts.logFile + "\n";
    if (!facts.logFound) t += "  none (the desk program writes it; a service started by hand logs to its console)\n";
    else if (facts.lastErrors.empty()) t += "  no errors\n";
    for (const std::string& line : facts.lastErrors) t += "  " + line + "\n";

    t += "\n";
    if (findings.empty()) {
        t += "Nothing to look at.\n";
    } else {
        t += "To look at (" + std::to_string(findings.size()) + ")\n";
        for (std::size_t i = 0; i < findings.size(); ++i)
            t += "  " + std::to_string(i + 1) + ". " + sentence(findings[i].what) + ".\n     " + sentence(findings[i].fix) +
                 ".\n";
    }
    return t;
}

std::string doctorJson(const DoctorFacts& facts, const std::vector<Finding>& findings) {
    Json j = Json::object();
    j["idcard"] = {{"version", facts.version}, {"bitness", facts.bitness}, {"folder", facts.folder}};

    Json ports = Json::array();
    for (const DoctorPort& p : facts.ports) {
        // Same override as in portsText, but each port is its own object here, free ones included.
        Json port = {{"port", p.port}, {"holder", p.port == facts.servicePort ? std::string("this user's idcard serve") : p.holder}};
        // "version" and "reader" are absent, not null, for a port without a version, so a script
        // must test for the keys.
        if (!p.version.empty()) {
            port["version"] = p.version;
            port["reader"] = p.reader;
        }
        ports.push_back(port);
    }
    Json service = Json::object();
    service["running"] = facts.servicePort != 0;
    // Without a service these are null, so a script can tell "no service" from a service that
    // reports no reader.
    service["port"] = facts.servicePort ? Json(facts.servicePort) : Json(nullptr);
    service["version"] = facts.servicePort ? Json(facts.serviceVersion) : Json(nullptr);
    service["reader"] = facts.servicePort ? Json(facts.serviceReader) : Json(nullptr);
    service["port_file"] = {{"path", facts.portFile},
                            {"found", facts.portFileFound},
                            {"port", facts.portFileFound ? Json(facts.portFilePort) : Json(nullptr)}};
    service["ports"] = ports;
    j["service"] = service;

    j["origins"] = {{"settings_file", facts.settingsFile},
                    {"settings_found", facts.settingsFound},
                    {"first_port", facts.firstPort},
                    {"settings", facts.settingsOrigins},
                    {"settings_problems", facts.settingsProblems},
                    {"serve_origins_txt", facts.fileOrigins},
                    {"serve_origins_txt_problems", facts.fileProblems},
                    {"allowed", allowedOf(facts)}};

    Json policies = Json::array();
    for (const DoctorPolicy& p : facts.policies)
        policies.push_back({{"browser", p.browser}, {"policy", p.policy}, {"source", p.source}, {"values", p.values}});
    j["policies"] = policies;
    Json cover = Json::array();
    // An empty "no_prompt_in" array means that none of the policies found covers the origin.
    for (const OriginCover& c : policyCover(allowedOf(facts), facts.policies))
        cover.push_back({{"origin", c.origin}, {"no_prompt_in", c.browsers}});
    j["policy_cover"] = cover;

    Json files = Json::array();
    for (const DoctorLibrary& l : facts.libraries)
        files.push_back({{"name", l.name},
                         {"present", l.present},
                         {"bitness", l.bitness.empty() ? Json(nullptr) : Json(l.bitness)},
                         {"problem", l.problem.empty() ? Json(nullptr) : Json(l.problem)}});
    j["libraries"] = {{"files", files},
                      {"vendor_ok", facts.vendorOk},
                      {"vendor_arch", facts.vendorOk ? Json(facts.vendorArch) : Json(nullptr)},
                      {"vendor_message", facts.vendorMessage},
                      {"recogn_problem", facts.recognProblem.empty() ? Json(nullptr) : Json(facts.recognProblem)}};

    Json reader = Json::object();
    reader["source"] = facts.readerSource;
    // Follows readerSource as doctorText does. A false here can also mean that the reader was not
    // tried, so it has to be read together with "source".
    reader["found"] = facts.readerSource == "service" ? facts.serviceReader : facts.readerFound;
    reader["connection"] = facts.readerDetail && !facts.reader.connection.empty() ? Json(facts.reader.connection) : Json(nullptr);
    reader["port"] = facts.readerDetail && !facts.reader.port.empty() ? Json(facts.reader.port) : Json(nullptr);
    reader["message"] = facts.readerMessage.empty() ? Json(nullptr) : Json(facts.readerMessage);
    j["reader"] = reader;

    j["log"] = {{"path", facts.logFile}, {"found", facts.logFound}, {"last_errors", facts.lastErrors}};

    Json found = Json::array();
    for (const Finding& f : findings) found.push_back({{"what", f.what}, {"fix", f.fix}});
    j["findings"] = found;
    // With the default handler, dump throws on bytes that are not UTF-8, and a log line cut inside
    // a character would lose the whole report.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace idcard
