// admin_kit_test.cpp - the admin kit's pure parts: the browser policies
// "idcard browsers" writes and "idcard doctor" reads back, the patterns'
// cover of an origin, doctor's findings, and the service log's problem
// lines without card numbers or tokens.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "args.h"
#include "browser_policies.h"
#include "doctor_report.h"

namespace idcard {
namespace {

using Lines = std::vector<std::string>;

// The result points into `files`, so the vector must outlive it. A path that is not listed gives
// null, which the tests assert against before they read the file. Paths are compared exactly, with
// forward slashes even for the Windows file.
const PolicyFile* fileAt(const std::vector<PolicyFile>& files, const std::string& path) {
    for (const PolicyFile& file : files)
        if (file.path == path) return &file;
    return nullptr;
}

TEST(AdminArguments, BrowsersAndDoctor) {
    const ParseResult browsers =
        parseArguments({"browsers", "--allow", "HTTPS://His.Example.org", "--allow=https://his.example.org:443",
                        "--allow", "http://10.1.2.3:8080", "--write", "C:\\policies"});
    ASSERT_TRUE(browsers.ok) << browsers.error;
    EXPECT_EQ(browsers.options.command, Command::Browsers);
    EXPECT_EQ(browsers.options.browserOrigins, (Lines{"https://his.example.org", "http://10.1.2.3:8080"}));
    EXPECT_EQ(browsers.options.writeFolder, "C:\\policies");
    const ParseResult doctor = parseArguments({"doctor", "--json"});
    ASSERT_TRUE(doctor.ok) << doctor.error;
    EXPECT_EQ(doctor.options.command, Command::Doctor);
    EXPECT_TRUE(doctor.options.json);

    // `error` is only a fragment of the expected message, so the wording around it may change.
    // "null" has its own message, apart from the one for "*" and for an origin with a path. The
    // last rows keep --allow and --write with the browsers command alone, and one --write to a
    // call.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } refused[] = {
        {{"browsers"}, "needs the web systems' origins"},
        {{"browsers", "--write", "x"}, "needs the web systems' origins"},
        {{"browsers", "--allow", "null"}, "not a web site's origin"},
        {{"browsers", "--allow", "*"}, "not an origin"},
        {{"browsers", "--allow", "https://a.b/x"}, "not an origin"},
        {{"browsers", "--allow"}, "--allow needs an origin"},
        {{"browsers", "--allow", "https://a.b", "--write", "x", "--write", "y"}, "--write given twice"},
        {{"doctor", "--allow", "https://a.b"}, "belong to the browsers command"},
        {{"serve", "--write", "x"}, "belong to the browsers command"},
        {{"doctor", "extra"}, "unexpected argument"},
    };
    for (const auto& c : refused) {
        const ParseResult result = parseArguments(c.args);
        EXPECT_FALSE(result.ok) << c.args[0];
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

// policyOriginProblem answers with a text that is empty when the origin may go into a policy,
// hence the comparison of empty() with `ok`. The scheme must be http or https and nothing may
// follow the port; a bare host is refused here although chromePatternCovers accepts one as a
// pattern.
TEST(BrowserPolicies, OnlyWebOriginsGoIntoAPolicy) {
    const struct {
        const char* origin;
        bool ok;
    } cases[] = {
        {"https://his.example.org", true}, {"http://10.1.2.3:8080", true}, {"HTTPS://His.Example.org", true},
        {"http://[::1]:9000", true}, {"null", false}, {"*", false}, {"app://desk", false}, {"file://", false},
        {"https://a.b/path", false}, {"", false}, {"his.example.org", false},
    };
    for (const auto& c : cases) EXPECT_EQ(policyOriginProblem(c.origin).empty(), c.ok) << c.origin;
}

// Each file names every origin in the form its browser reads, and reads
// back as doctor reads installed policies.
TEST(BrowserPolicies, TheFilesNameEveryOriginAndReadBack) {
    // The first two origins differ only in their port. Chrome and Edge lists therefore hold three
    // entries, while Firefox's list, which names hosts without scheme or port, holds two.
    const Lines origins = {"https://his.example.org", "https://his.example.org:8443", "http://10.1.2.3:8080"};
    const std::vector<PolicyFile> files = browserPolicyFiles(origins);

    const PolicyFile* reg = fileAt(files, "windows/idcard-browser-policies.reg");
    ASSERT_NE(reg, nullptr);
    EXPECT_TRUE(reg->utf16);
    // rfind with position 0 can match only at the very start, so this is a prefix test: the
    // version line must come before everything else in the text.
    EXPECT_EQ(reg->text.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
    for (const char* key : {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Google\\Chrome\\LoopbackNetworkAllowedForUrls",
                            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Google\\Chrome\\LocalNetworkAccessAllowedForUrls",
                            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Edge\\LoopbackNetworkAllowedForUrls",
                            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Edge\\LocalNetworkAccessAllowedForUrls"}) {
        // The header and its values are searched as one string, so numbering from "1", the order
        // of the origins and the CRLF line ends are all fixed. A gap, a swap or a stray line
        // between them fails the search.
        const std::string block = "[" + std::string(key) + "]\r\n\"1\"=\"https://his.example.org\"\r\n"
                                  "\"2\"=\"https://his.example.org:8443\"\r\n\"3\"=\"http://10.1.2.3:8080\"\r\n";
        EXPECT_NE(reg->text.find(block), std::string::npos) << key;
        // The list is replaced whole, not mixed with an older one.
        EXPECT_NE(reg->text.find("[-" + std::string(key) + "]"), std::string::npos) << key;
    }
    EXPECT_NE(reg->text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Mozilla\\Firefox\\LocalNetworkAccess\\SkipDomains]"
                             "\r\n\"1\"=\"his.example.org\"\r\n\"2\"=\"10.1.2.3\"\r\n"),
              std::string::npos);

    // Chromium and Chrome look in different folders, and both files must carry the same lists.
    for (const char* path : {"linux/etc/chromium/policies/managed/idcard-browser-policies.json",
                             "linux/etc/opt/chrome/policies/managed/idcard-browser-policies.json"}) {
        const PolicyFile* json = fileAt(files, path);
        ASSERT_NE(json, nullptr) << path;
        for (const char* policy : kChromePolicies) {
            // Declared inside the loop, so each policy is read into an empty list and cannot pass
            // on values left by the one before it.
            Lines values;
            EXPECT_TRUE(chromeJsonPolicy(json->text, policy, &values)) << path;
            EXPECT_EQ(values, origins) << path;
        }
    }
    const PolicyFile* firefox = fileAt(files, "firefox/policies.json");
    ASSERT_NE(firefox, nullptr);
    Lines domains;
    EXPECT_TRUE(firefoxJsonSkipDomains(firefox->text, &domains));
    EXPECT_EQ(domains, (Lines{"his.example.org", "10.1.2.3"}));
}

TEST(BrowserPolicies, PolicyFilesThatAreNotOurs) {
    const struct {
        const char* json;
        bool found;
        Lines values;
    } chrome[] = {
        {R"({"LoopbackNetworkAllowedForUrls":["https://a.b","[*.]c.d"]})", true, {"https://a.b", "[*.]c.d"}},
        {R"({"LoopbackNetworkAllowedForUrls":["https://a.b",7,null]})", true, {"https://a.b"}},
        {R"({"LoopbackNetworkAllowedForUrls":"https://a.b"})", false, {}},
        {R"({"HomepageLocation":"https://a.b"})", false, {}},
        {"not json", false, {}},
        {"[]", false, {}},
    };
    for (const auto& c : chrome) {
        Lines values;
        EXPECT_EQ(chromeJsonPolicy(c.json, "LoopbackNetworkAllowedForUrls", &values), c.found) << c.json;
        // The list is compared only for a policy that was found; what the output holds after a
        // false return is not fixed by this test.
        if (c.found) {
            EXPECT_EQ(values, c.values) << c.json;
        }
    }
    Lines domains;
    EXPECT_TRUE(firefoxJsonSkipDomains(R"({"policies":{"DisableAppUpdate":true,"LocalNetworkAccess":{"Enabled":true,"SkipDomains":["a.b"]}}})", &domains));
    EXPECT_EQ(domains, Lines{"a.b"});
    // The two refused files show what is required: SkipDomains itself must be there, not just
    // LocalNetworkAccess, and the whole must sit under "policies". Only the return value counts
    // here, since `domains` still carries the entry from the call above.
    EXPECT_FALSE(firefoxJsonSkipDomains(R"({"policies":{"LocalNetworkAccess":{"Enabled":true}}})", &domains));
    EXPECT_FALSE(firefoxJsonSkipDomains(R"({"LocalNetworkAccess":{"SkipDomains":["a.b"]}})", &domains));
}

// A port in the pattern is compared with the origin's effective port, so ":443" covers an https
// origin that names none, and ":8443" does not. "[*.]example.org" takes the domain itself and its
// subdomains, but only at a dot, which keeps badexample.org out. The host must match to its end,
// so a longer name that merely begins with the allowed one is not covered.
TEST(BrowserPolicies, WhichPatternLetsAnOriginThrough) {
    const struct {
        const char* pattern;
        const char* origin;
        bool covers;
    } cases[] = {
        {"https://his.example.org", "https://his.example.org", true},
        {"HTTPS://His.Example.org", "https://his.example.org", true},
        {"https://his.example.org/", "https://his.example.org", true},
        {"https://his.example.org", "https://his.example.org:8443", true},   // no port: any port
        {"https://his.example.org:443", "https://his.example.org", true},
        {"https://his.example.org:8443", "https://his.example.org", false},
        {"https://his.example.org:*", "https://his.example.org:8443", true},
        {"https://his.example.org", "http://his.example.org", false},
        {"his.example.org", "http://his.example.org", true},                 // no scheme: either
        {"[*.]example.org", "https://his.example.org", true},
        {"[*.]example.org", "https://example.org", true},
        {"[*.]example.org", "https://badexample.org", false},
        {"example.org", "https://his.example.org", false},
        {"*", "https://anything.example", true},
        {"https://his.example.org", "https://his.example.org.evil.example", false},
        {"http://10.1.2.3:8080", "http://10.1.2.3:8080", true},
        {"http://[::1]:9000", "http://[::1]:9000", true},
    };
    for (const auto& c : cases) EXPECT_EQ(chromePatternCovers(c.pattern, c.origin), c.covers) << c.pattern << " " << c.origin;

    // Firefox entries are hosts alone, so the origin's scheme and port make no difference. Unlike
    // Chrome's "[*.]", the form "*.example.org" leaves out example.org itself.
    const struct {
        const char* domain;
        const char* origin;
        bool covers;
    } firefox[] = {
        {"his.example.org", "https://his.example.org:8443", true}, {"his.example.org", "http://his.example.org", true},
        {"His.Example.org", "https://his.example.org", true},      {"*.example.org", "https://his.example.org", true},
        {"*.example.org", "https://example.org", false},           {"example.org", "https://his.example.org", false},
    };
    for (const auto& c : firefox) EXPECT_EQ(firefoxDomainCovers(c.domain, c.origin), c.covers) << c.domain << " " << c.origin;

    // Chrome's entry names one host exactly, and Edge's wildcard takes in both his.example.org and
    // lab.example.org. The two use different policies, so a match in either one counts for its
    // browser. Firefox's entry matches neither origin and must not show up in the result.
    const std::vector<DoctorPolicy> policies = {
        {"Chrome", "LoopbackNetworkAllowedForUrls", "HKLM\\...", {"https://his.example.org"}},
        {"Edge", "LocalNetworkAccessAllowedForUrls", "HKLM\\...", {"[*.]example.org"}},
        {"Firefox", "LocalNetworkAccess.SkipDomains", "policies.json", {"other.example"}},
    };
    const std::vector<OriginCover> cover = policyCover({"https://his.example.org", "https://lab.example.org", "null"}, policies);
    ASSERT_EQ(cover.size(), 2u);  // "null" is no web origin
    // The browsers come in the order of the policies: Chrome by the exact entry, then Edge by the
    // wildcard.
    EXPECT_EQ(cover[0].browsers, (Lines{"Chrome", "Edge"}));
    EXPECT_EQ(cover[1].browsers, Lines{"Edge"});
}

TEST(DoctorReport, TheLogsProblemLinesWithoutCardNumbersOrTokens) {
    const std::string token(64, 'a');
    // Thirteen lines go in and nine come out. The listening line and the requests answered 200,
    // 404 and 409 are dropped, so not every 4xx status is a problem: 401 and 403 are kept, as is
    // 503. The 403 line ends in CRLF to check that the carriage return does not reach the result.
    const std::string log =
        "idcard serve: listening on http://127.0.0.1:17600/\n"
        "serve: GET /v1/status 200 origin=https://his.example.org 1 ms\n"
        "serve: POST /v1/read 404 origin=https://his.example.org 40 ms\n"
        "serve: POST /v1/read 409 origin=- 0 ms\n"
        "serve: GET /v1/events 403 origin=https://evil.example 0 ms\r\n"
        "serve: GET /v1/status 401 origin=- 0 ms\n"
        "serve: POST /v1/read 503 origin=- 2 ms\n"
        "idcard serve: settings.ini: [serve] port=abc is not a port (1 to 65535); 17600 is used\n"
        "idcard serve: warning: the allowed origin null is sent by every page opened from a file\n"
        "idcard: the photo decoder WltRS.dll is missing beside recogn.dll in C:\\x\n"
        "card 330106198806140026 failed to decode\n"
        "token " + token + " refused\n"
        "idcard serve: the reader did not answer; recogn.dll was not deinitialised\n";
    // The limit of 20 is above the nine problem lines, so this call shows the filter and the
    // masking without any cut in the number of lines.
    const Lines problems = logProblems(log, 20);
    const Lines expected = {
        "serve: GET /v1/events 403 origin=https://evil.example 0 ms",
        "serve: GET /v1/status 401 origin=- 0 ms",
        "serve: POST /v1/read 503 origin=- 2 ms",
        "idcard serve: settings.ini: [serve] port=abc is not a port (1 to 65535); 17600 is used",
        "idcard serve: warning: the allowed origin null is sent by every page opened from a file",
        "idcard: the photo decoder WltRS.dll is missing beside recogn.dll in C:\\x",
        "card [...] failed to decode",
        "token [...] refused",
        "idcard serve: the reader did not answer; recogn.dll was not deinitialised",
    };
    EXPECT_EQ(problems, expected);
    // The last ones only, in order; long lines cut.
    EXPECT_EQ(logProblems(log, 2), (Lines{expected[7], expected[8]}));
    // A card number may end in X instead of a digit, and the mask has to take that last character
    // too; a pattern of digits alone would miss it.
    EXPECT_EQ(logProblems("card 33010619880614002X refused\n", 5), Lines{"card [...] refused"});
    // The line is 1006 characters long, and at most 303 may remain of it. The word "error" at its
    // start is what makes it a problem line.
    const Lines cut = logProblems("error " + std::string(1000, 'z') + "\n", 5);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_LE(cut[0].size(), 303u);
    EXPECT_TRUE(logProblems("", 5).empty());
}

// The sound machine that the tests start from: findingsOf must return nothing for it, so each
// finding in the table below comes from that row's change. The first port is held by another
// user's service and this user's runs on 17601, which the port file confirms; moving to the next
// port is no fault in itself. A new check in findingsOf may need a matching fact here.
DoctorFacts healthyFacts() {
    DoctorFacts facts;
    facts.version = "1.0.0";
    facts.bitness = "32-bit";
    facts.folder = "C:\\idcard\\x86";
    facts.portFile = "C:\\u\\idcard-serve.port";
    facts.portFileFound = true;
    facts.portFilePort = 17601;
    // Equal to portFilePort on purpose. The stale case sets this one to 0 and leaves the port file
    // alone, so the file then names a port where no service of this user answers.
    facts.servicePort = 17601;
    facts.serviceVersion = "1.0.0";
    facts.serviceReader = true;
    facts.ports = {{17600, "another user's idcard serve", "", false}, {17601, "idcard serve", "1.0.0", true}};
    facts.settingsFile = "C:\\u\\settings.ini";
    facts.settingsFound = true;
    facts.firstPort = 17600;
    facts.settingsOrigins = {"https://his.example.org"};
    facts.libraries = {{"recogn.dll", true, "32-bit", ""}, {"qx.dll", true, "32-bit", ""},
                       {"trendcote.dll", true, "32-bit", ""}, {"WltRS.dll", true, "32-bit", ""}};
    facts.vendorOk = true;
    facts.vendorArch = "x86";
    facts.vendorMessage = "x86: ...";
    // The reader's state comes from the running service here. Rows that stop the service also
    // switch this to "opened" and set readerFound, so that the reader is judged by that field.
    facts.readerSource = "service";
    return facts;
}

// Each fault a help desk meets gives its finding, and a sound machine none.
TEST(DoctorReport, FindingsForEachFault) {
    const struct {
        const char* name;
        // The lambdas capture nothing and so convert to a plain function pointer, which lets the
        // table stay a simple array.
        void (*change)(DoctorFacts&);
        const char* finding;  // a part of the finding expected; "" none
        // Fixed exactly, so that a fault does not bring unexpected findings along. "no reader
        // opened" has 2: its service is stopped as in "no service", which gives one, and
        // readerFound is false, which adds the second. In "no service" the reader is found, and
        // one remains.
        std::size_t count;    // how many findings in all
    } cases[] = {
        {"sound", [](DoctorFacts&) {}, "", 0},
        {"no service", [](DoctorFacts& f) { f.servicePort = 0; f.portFileFound = false; f.readerSource = "opened"; f.readerFound = true; },
         "does not run for this user", 1},
        {"stale port file", [](DoctorFacts& f) { f.servicePort = 0; f.readerSource = "opened"; f.readerFound = true; },
         "its port file names port 17601", 1},
        {"service without reader", [](DoctorFacts& f) { f.serviceReader = false; }, "finds no card reader", 1},
        {"no reader opened", [](DoctorFacts& f) { f.servicePort = 0; f.portFileFound = false; f.readerSource = "opened"; f.readerFound = false; },
         "no card reader found", 2},
        {"no origin", [](DoctorFacts& f) { f.settingsOrigins.clear(); }, "no web system is allowed", 1},
        {"settings problem", [](DoctorFacts& f) { f.settingsProblems = {"[serve] port=abc is not a port"}; }, "settings.ini: [serve] port=abc", 1},
        {"null allowed", [](DoctorFacts& f) { f.fileOrigins = {"null"}; }, "\"null\"", 1},
        {"vendor broken", [](DoctorFacts& f) { f.vendorOk = false; f.vendorMessage = "trendcote.dll ... differ in bitness"; }, "differ in bitness", 1},
        {"vendor other bitness", [](DoctorFacts& f) { f.vendorArch = "x64"; }, "are 64-bit and this idcard.exe is 32-bit", 1},
        {"recogn missing", [](DoctorFacts& f) { f.recognProblem = "recogn.dll is missing: it must be beside idcard.exe in C:\\x"; }, "recogn.dll is missing", 1},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so that no fault carries over into the next.
        DoctorFacts facts = healthyFacts();
        c.change(facts);
        const std::vector<Finding> findings = findingsOf(facts);
        // The sound row is checked on its own, as there is no finding to search: the list must be
        // empty and the text must say so.
        if (std::string(c.finding).empty()) {
            EXPECT_TRUE(findings.empty()) << c.name << ": " << (findings.empty() ? "" : findings[0].what);
            EXPECT_NE(doctorText(facts, findings).find("Nothing to look at."), std::string::npos) << c.name;
            continue;
        }
        // An ASSERT, because the lines below read findings[0]: with the counts in the table it
        // ends the test before an empty list could be indexed. The message guards against the
        // empty list itself, since it is built just when the counts differ.
        ASSERT_EQ(findings.size(), c.count) << c.name << ": " << (findings.empty() ? "" : findings[0].what);
        bool named = false;
        for (const Finding& finding : findings) {
            // The expected text may be in any of the findings, so their order is free. Each of
            // them, expected or not, must also tell the user what to do.
            named = named || finding.what.find(c.finding) != std::string::npos;
            EXPECT_FALSE(finding.fix.empty()) << c.name;
        }
        EXPECT_TRUE(named) << c.name << ": " << findings[0].what;
        // The JSON and the text are built from the same findings and must agree on their number.
        // Output that is not valid JSON makes parse throw, which fails the test.
        const nlohmann::json json = nlohmann::json::parse(doctorJson(facts, findings));
        EXPECT_EQ(json["findings"].size(), c.count) << c.name;
        EXPECT_NE(doctorText(facts, findings).find("To look at (" + std::to_string(c.count) + ")"), std::string::npos)
            << c.name;
    }
}

TEST(DoctorReport, TheJsonAFleetScriptReads) {
    DoctorFacts facts = healthyFacts();
    // One policy for one browser, so that the cover below has a single name to show; healthyFacts
    // sets no policies.
    facts.policies = {{"Chrome", "LoopbackNetworkAllowedForUrls", "HKLM\\SOFTWARE\\Policies\\Google\\Chrome\\LoopbackNetworkAllowedForUrls",
                       {"https://his.example.org"}}};
    facts.logFound = true;
    facts.lastErrors = {"serve: GET /v1/events 403 origin=https://evil.example 0 ms"};
    const nlohmann::json j = nlohmann::json::parse(doctorJson(facts, findingsOf(facts)));
    EXPECT_EQ(j["service"]["running"], true);
    EXPECT_EQ(j["service"]["port"], 17601);
    // The holder of a foreign port is passed on as it stands. The entry marked true in
    // healthyFacts is "idcard serve" there and becomes "this user's idcard serve" in the JSON, so
    // a script can tell the two apart by this text.
    EXPECT_EQ(j["service"]["ports"][0]["holder"], "another user's idcard serve");
    EXPECT_EQ(j["service"]["ports"][1]["holder"], "this user's idcard serve");
    EXPECT_EQ(j["origins"]["allowed"], nlohmann::json::array({"https://his.example.org"}));
    EXPECT_EQ(j["policy_cover"][0]["no_prompt_in"], nlohmann::json::array({"Chrome"}));
    EXPECT_EQ(j["libraries"]["vendor_arch"], "x86");
    EXPECT_EQ(j["reader"]["source"], "service");
    // healthyFacts sets serviceReader and leaves readerFound alone: with the source "service", the
    // service's answer is what counts.
    EXPECT_EQ(j["reader"]["found"], true);
    EXPECT_EQ(j["log"]["last_errors"].size(), 1u);
    // The refused request in lastErrors is reported under "log" only; a log line does not become a
    // finding.
    EXPECT_TRUE(j["findings"].empty());
}

}  // namespace
}  // namespace idcard
