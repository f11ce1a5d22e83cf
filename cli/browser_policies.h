// browser_policies.h - the managed browser policies that let web origins
// reach this machine's loopback (and so idcard serve) without Local Network
// Access's prompt, as `idcard browsers` makes them and `idcard doctor`
// finds them. Pure.
//
//   Chrome and Edge: LoopbackNetworkAllowedForUrls (Chrome and Edge 146 and
//     later: requests to the loopback only) and LocalNetworkAccessAllowedForUrls
//     (Chrome 139 and Edge 140 and later: the loopback and the local network),
//     lists of URL patterns; on Windows registry values under
//     HKLM\SOFTWARE\Policies\Google\Chrome\<policy> and
//     HKLM\SOFTWARE\Policies\Microsoft\Edge\<policy> named 1, 2, 3, ...; on
//     Linux a JSON file in /etc/chromium/policies/managed/ (Debian's Chromium)
//     or /etc/opt/chrome/policies/managed/ (Google Chrome).
//   Firefox (150 and later): LocalNetworkAccess with SkipDomains, a list of
//     domain names, in policies.json ({"policies": {...}}) in the
//     distribution folder beside the program or /etc/firefox/policies/, or
//     on Windows HKLM\SOFTWARE\Policies\Mozilla\Firefox\LocalNetworkAccess\SkipDomains.
#ifndef IDCARD_BROWSER_POLICIES_H
#define IDCARD_BROWSER_POLICIES_H

#include <string>
#include <vector>

namespace idcard {

// The two Chrome and Edge policies, the narrow one first.
extern const char* const kChromePolicies[2];

// Why `origin` cannot go into a browser policy ("" when it can): the
// policies are for web sites, so only http:// and https:// origins.
std::string policyOriginProblem(const std::string& origin);

// A file `idcard browsers --write` makes.
struct PolicyFile {
    std::string path;         // in the folder written, "/" between parts
    std::string destination;  // where it goes on the desk, for the reader
    std::string text;         // UTF-8 (the .reg file is written as UTF-16)
    bool utf16 = false;       // write as UTF-16 LE with a byte order mark (reg.exe's form)
};

// The files for `origins` (normal forms of web origins): the Windows .reg
// file (Chrome, Edge and Firefox), the Linux JSON files of Chromium and
// Chrome, Firefox's policies.json.
std::vector<PolicyFile> browserPolicyFiles(const std::vector<std::string>& origins);

// The host of a web origin, as Firefox's SkipDomains names it
// ("https://his.example.org:8443" -> "his.example.org").
std::string originHost(const std::string& origin);

// Whether a Chrome/Edge URL pattern ("*", "https://a.b", "[*.]b", "a.b:8080",
// "https://a.b:*") lets `origin` through, as doctor reads patterns: no scheme
// is http and https, no port any port, "[*.]" the domain and its subdomains.
bool chromePatternCovers(const std::string& pattern, const std::string& origin);
// Whether a Firefox SkipDomains entry ("a.b", "*.b") names `origin`'s host.
bool firefoxDomainCovers(const std::string& domain, const std::string& origin);

// The list `policy` of a Chrome/Edge policy JSON file; false when the text
// is not a JSON object or has no such list.
bool chromeJsonPolicy(const std::string& json, const std::string& policy, std::vector<std::string>* values);
// LocalNetworkAccess.SkipDomains of a Firefox policies.json.
bool firefoxJsonSkipDomains(const std::string& json, std::vector<std::string>* domains);

}  // namespace idcard

#endif
