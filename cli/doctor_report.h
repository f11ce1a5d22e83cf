// doctor_report.h - "idcard doctor"'s report: what it found on the machine
// (cmd_doctor.cpp gathers it), the things a help desk should look at with
// what to do, as text for a person and as JSON for a fleet script; and the
// service log's last errors, without card data or tokens. Pure.
#ifndef IDCARD_DOCTOR_REPORT_H
#define IDCARD_DOCTOR_REPORT_H

#include <cstddef>
#include <string>
#include <vector>

#include "reader_view.h"

namespace idcard {

// What answers on one port of the service's range.
struct DoctorPort {
    unsigned port = 0;
    std::string holder;  // "free", "idcard serve", "another user's idcard serve", "another program"
    std::string version;  // an idcard serve's
    bool reader = false;  // an idcard serve's health: a reader there
};

// A browser policy found, and where.
struct DoctorPolicy {
    std::string browser;  // "Chrome", "Edge", "Chromium", "Firefox"
    std::string policy;   // "LoopbackNetworkAllowedForUrls", ..., "LocalNetworkAccess.SkipDomains"
    std::string source;   // a registry key or a file
    std::vector<std::string> values;
};

// One file beside idcard.exe.
struct DoctorLibrary {
    std::string name;     // "recogn.dll", "qx.dll", "trendcote.dll", "WltRS.dll"
    bool present = false;
    std::string bitness;  // "32-bit", "64-bit", "ARM64", "" unknown
    std::string problem;  // "" or why it is not usable (damaged, another machine)
};

struct DoctorFacts {
    std::string version;  // idcard.exe's
    std::string bitness;  // idcard.exe's: "32-bit" or "64-bit"
    std::string folder;   // idcard.exe's

    // The service.
    std::string portFile;
    bool portFileFound = false;
    unsigned portFilePort = 0;
    unsigned servicePort = 0;  // this user's service (the port file's port answers as one); 0: none
    std::string serviceVersion;
    bool serviceReader = false;
    std::vector<DoctorPort> ports;  // the range from the first port, as probed

    // The allowed origins.
    std::string settingsFile;
    bool settingsFound = false;
    unsigned firstPort = 0;
    std::vector<std::string> settingsOrigins;
    std::vector<std::string> settingsProblems;
    std::vector<std::string> fileOrigins;  // serve-origins.txt beside idcard.exe
    std::vector<std::string> fileProblems;

    // The browsers' policies.
    std::vector<DoctorPolicy> policies;

    // The maker's libraries and ours.
    std::vector<DoctorLibrary> libraries;
    bool vendorOk = false;
    std::string vendorArch;     // "x86" or "x64" when vendorOk
    std::string vendorMessage;  // the vendor check's line
    std::string recognProblem;  // "" when recogn.dll and qx.dll load, else the message

    // The reader.
    std::string readerSource;  // "service" (its health), "opened" (by doctor), "not tried"
    bool readerFound = false;
    bool readerDetail = false;  // `reader` holds the library's index 29
    ReaderView reader;
    std::string readerMessage;

    // The service's log.
    std::string logFile;
    bool logFound = false;
    std::vector<std::string> lastErrors;
};

struct Finding {
    std::string what;  // one line: what is wrong
    std::string fix;   // one line: what to do
};

// What a help desk should look at, most important first; none when all is
// well.
std::vector<Finding> findingsOf(const DoctorFacts& facts);

std::string doctorText(const DoctorFacts& facts, const std::vector<Finding>& findings);
std::string doctorJson(const DoctorFacts& facts, const std::vector<Finding>& findings);

// The lines of the service's log that tell of a problem (refused requests
// but for "no card" and "busy", failures, warnings), the last `max` of them
// in order, each cut to 300 bytes, with anything shaped like an
// identity-card number or a token replaced by "[...]".
std::vector<std::string> logProblems(const std::string& log, std::size_t max);

// The origins a browser policy lets through without a prompt, by browser:
// for each allowed web origin, the browsers ("Chrome", "Edge", "Firefox")
// whose policies found cover it.
struct OriginCover {
    std::string origin;
    std::vector<std::string> browsers;
};
std::vector<OriginCover> policyCover(const std::vector<std::string>& origins, const std::vector<DoctorPolicy>& policies);

}  // namespace idcard

#endif
