// cmd_doctor.cpp - "idcard doctor [--json]": gathers what doctor_report.h
// reports, from this machine and this user's files, changing nothing: the
// service (the port file, the health answer of each port of its range), the
// allowed origins (settings.ini, serve-origins.txt), the browsers' policies,
// the libraries beside idcard.exe read as files (pe_file.h, vendor_check.h),
// the reader (the running service's word, else opened and closed again
// here) and the service log's last errors. Exit code 13 when the report
// lists something to look at.
#include <windows.h>

#include <chrono>

#include "commands.h"
#include "console_out.h"
#include "doctor_report.h"
#include "exit_codes.h"
#include "file_text.h"
#include "installed_policies_win.h"
#include "module_folder.h"
#include "pe_file_win.h"
#include "recogn_client.h"
#include "recogn_library.h"
#include "serve/health_probe.h"
#include "serve/origins_file_win.h"
#include "serve/port_choice.h"
#include "serve/port_file.h"
#include "serve/settings_file_win.h"
#include "simulated_reader.h"
#include "text_win.h"
#include "user_profile.h"
#include "vendor_check.h"

#ifndef IDCARD_VERSION
// Stands in when the build defines no version, so runDoctor always has a string to put in the
// report.
#define IDCARD_VERSION "0"
#endif

namespace idcard {
namespace {

// A port that accepts and says nothing is not waited for long.
const std::chrono::milliseconds kProbeBound(700);
// The end of the service log that is looked through.
const std::size_t kLogTail = 256 * 1024;

// False for a folder of that name, and also when the attributes cannot be read for whatever
// reason, so "missing" here covers "not accessible" too.
bool fileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Sorts one local port by what its health answer says. The holder text is more than display:
// findService compares it with "idcard serve" to recognise the service, so the two strings must
// change together.
DoctorPort probePort(unsigned port) {
    DoctorPort seen;
    seen.port = port;
    const serve::HealthReply reply = serve::askHealth("127.0.0.1", port, kProbeBound);
    if (!reply.connected) {
        seen.holder = "free";
        return seen;
    }
    switch (serve::classifyHealthAnswer(reply.status, reply.body, &seen.version, &seen.reader)) {
    case serve::HealthAnswer::Service:
        seen.holder = "idcard serve";
        break;
    case serve::HealthAnswer::OtherUser:
        seen.holder = "another user's idcard serve";
        break;
    // Something accepted the connection but was not classified as an idcard service of this or
    // another user.
    default:
        seen.holder = "another program";
    }
    return seen;
}

// Needs firstPort, so findOrigins must have run. servicePort is set only when the port file names
// a port and that same port answers as "idcard serve"; a service seen on any other port is listed
// but not taken as this user's.
void findService(DoctorFacts* facts) {
    const std::wstring portFile = serve::defaultPortFilePath();
    facts->portFile = wideToUtf8(portFile);
    facts->portFileFound = serve::readPortFile(portFile, &facts->portFilePort);
    bool portFileProbed = false;
    for (unsigned port : serve::portsToTry(facts->firstPort, false)) {
        facts->ports.push_back(probePort(port));
        portFileProbed = portFileProbed || port == facts->portFilePort;
    }
    // The port file may name a port outside the range tried. If the range were 9000 to 9009 and
    // the file said 9100, the loop would leave portFileProbed false and 9100 is probed here; a
    // port already in the list is not probed twice.
    if (facts->portFileFound && !portFileProbed) facts->ports.push_back(probePort(facts->portFilePort));
    for (const DoctorPort& seen : facts->ports)
        if (facts->portFileFound && seen.port == facts->portFilePort && seen.holder == "idcard serve") {
            facts->servicePort = seen.port;
            facts->serviceVersion = seen.version;
            facts->serviceReader = seen.reader;
        }
}

// The settings are loaded whether or not the file was found, because findService takes its first
// port from the result.
void findOrigins(DoctorFacts* facts) {
    const std::wstring settings = serve::settingsFilePath();
    facts->settingsFile = wideToUtf8(settings);
    facts->settingsFound = fileExists(settings);
    const serve::ServeSettings read = serve::loadSettings(settings, &facts->settingsProblems);
    facts->firstPort = read.port;
    facts->settingsOrigins = read.allowOrigins;
    facts->fileOrigins = serve::loadOriginsFile(&facts->fileProblems);
}

void findLibraries(DoctorFacts* facts) {
    const std::wstring folder = moduleFolder(nullptr);
    // The order matters: checkVendorLibraries takes these two by position. The names must match
    // the loop's list below exactly, or an entry stays marked as absent.
    VendorFile vendor[2] = {{"trendcote.dll", false, {}}, {"WltRS.dll", false, {}}};
    for (const char* name : {"recogn.dll", "qx.dll", "trendcote.dll", "WltRS.dll"}) {
        DoctorLibrary library;
        library.name = name;
        const PeFile pe = readPeFileAt(folder + L"\\" + utf8ToWide(name), &library.present);
        if (library.present) {
            // An empty bitness has two causes, an unreadable file or an unknown machine, so
            // pe.valid is tested first to give the right problem text.
            library.bitness = pe.valid ? peMachineBitness(pe.machine) : std::string();
            if (!pe.valid) library.problem = "not a DLL (" + pe.error + ")";
            else if (library.bitness.empty()) library.problem = "a DLL for another machine";
        }
        for (VendorFile& v : vendor)
            if (v.name == name) {
                v.present = library.present;
                v.pe = pe;
            }
        facts->libraries.push_back(library);
    }
    const VendorCheck check = checkVendorLibraries(wideToUtf8(folder), vendor[0], vendor[1]);
    facts->vendorOk = check.exitCode == kExitOk;
    facts->vendorArch = check.arch;
    facts->vendorMessage = check.message;
}

// The reader, opened here when no service of this user holds it.
void findReader(DoctorFacts* facts) {
    // Loaded before the service is looked at, so a recogn.dll that does not load is reported even
    // when the service holds the reader.
    const RecognLibrary library = loadRecognLibrary();
    if (library.status != RecognLoadStatus::Loaded) facts->recognProblem = library.message;
    if (facts->servicePort != 0) {
        facts->readerSource = "service";
        return;
    }
    if (library.status != RecognLoadStatus::Loaded) {
        facts->readerSource = "not tried";
        facts->readerMessage = "recogn.dll does not load";
        return;
    }
    // Put in the spelling that vendorArch is compared with. A 32-bit idcard.exe gives "x86";
    // beside "x64" libraries the reader is then not tried, even though vendorOk may be true.
    const std::string own = facts->bitness == "64-bit" ? "x64" : "x86";
    if (!facts->vendorOk || facts->vendorArch != own) {
        facts->readerSource = "not tried";
        facts->readerMessage = "the maker's libraries beside idcard.exe are not usable by it";
        return;
    }
    facts->readerSource = "opened";
    facts->readerFound = library.api.InitIdCard() == 0;
    // Asked after InitIdCard and whether or not it found a reader. A message set here also keeps
    // the general "no card reader found" text below from replacing it.
    const std::string cardError = simulatedCardError();
    if (!cardError.empty()) facts->readerMessage = "the simulated reader refused its card file: " + cardError;
    if (facts->readerFound) {
        // The state has to be fetched while the reader is still open, before DeinitIdCard.
        // readerDetail is false when the JSON could not be turned into a view, though readerFound
        // stays true.
        facts->readerDetail = readerViewFromJson(fetchBytes(library.api, RECOGN_READER_STATE), &facts->reader);
        library.api.DeinitIdCard();
    } else if (facts->readerMessage.empty()) {
        facts->readerMessage = "no card reader found (tried the COM port in plugin.ini, a COM port search, USB and HID)";
    }
}

void findLog(DoctorFacts* facts) {
    const std::wstring path = userDataFile(L"idcard-serve.log");
    facts->logFile = wideToUtf8(path);
    std::string text;
    // An empty path means no log location is known and counts as not found. Errors further back
    // than kLogTail bytes are not reported.
    facts->logFound = !path.empty() && readFileEnd(path, kLogTail, &text);
    if (facts->logFound) facts->lastErrors = logProblems(text, 10);
}

}  // namespace

// The order of the steps is fixed by what they share in facts: bitness is set first for
// findReader, findOrigins gives findService its first port, and findReader needs both servicePort
// and the vendor verdict.
int runDoctor(const Options& options) {
    DoctorFacts facts;
    facts.version = IDCARD_VERSION;
#if defined(_WIN64)
    facts.bitness = "64-bit";
#else
    facts.bitness = "32-bit";
#endif
    facts.folder = wideToUtf8(moduleFolder(nullptr));
    findOrigins(&facts);
    findService(&facts);
    facts.policies = installedBrowserPolicies();
    findLibraries(&facts);
    findReader(&facts);
    findLog(&facts);

    // Worked out once and used for both the output and the exit code, so the two cannot disagree.
    const std::vector<Finding> findings = findingsOf(facts);
    writeOut(options.json ? doctorJson(facts, findings) : doctorText(facts, findings));
    return findings.empty() ? kExitOk : kExitDoctorFindings;
}

}  // namespace idcard
