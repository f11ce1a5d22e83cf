// browser_policies.cpp - the policy files' texts, and reading patterns and
// policy files back.
#include "browser_policies.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "serve/security.h"

namespace idcard {

// Turns a list of web origins into the texts of browser policy files, and reads such policies back
// to tell whether they cover an origin. On the way out, policyOriginProblem screens an origin, and
// browserPolicyFiles builds every file in memory without writing to disk. On the way back, the two
// JSON readers extract a list, and the two matching functions test one entry of it against one
// origin. Both directions split origins through partsOf, which relies on normal forms. This array
// supplies the names for the registry keys and the JSON members, in this order.
const char* const kChromePolicies[2] = {"LoopbackNetworkAllowedForUrls", "LocalNetworkAccessAllowedForUrls"};

namespace {

using Json = nlohmann::ordered_json;

// Each row pairs a browser's name with the registry key under which its policy lists stand. The
// policy name is appended as a further subkey.
const char* const kChromeKeys[2][2] = {
    {"Chrome", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Google\\Chrome"},
    {"Edge", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Edge"},
};
const char kFirefoxSkipDomainsKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Mozilla\\Firefox\\LocalNetworkAccess\\SkipDomains";

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which a plain char above 127 can be.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// In a .reg file a backslash or quote inside a quoted string needs a backslash before it: a\b is
// written as "a\\b".
std::string regString(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A list key replaced whole: deleted, then made again with values 1, 2, ...
std::string regList(const std::string& key, const std::vector<std::string>& values) {
    // The key with a minus sign deletes it on import. Without that, importing a shorter list would
    // leave the old higher-numbered values in force.
    std::string text = "[-" + key + "]\r\n\r\n[" + key + "]\r\n";
    for (std::size_t i = 0; i < values.size(); ++i) text += regString(std::to_string(i + 1)) + "=" + regString(values[i]) + "\r\n";
    return text + "\r\n";
}

std::vector<std::string> hostsOf(const std::vector<std::string>& origins) {
    std::vector<std::string> hosts;
    for (const std::string& origin : origins) {
        const std::string host = originHost(origin);
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
    }
    return hosts;
}

struct OriginParts {
    std::string scheme, host, port;  // port "" when the scheme's default
};

// Needs an origin that contains "://", since the separator is used without a test. Callers pass
// normal forms.
OriginParts partsOf(const std::string& origin) {
    OriginParts parts;
    const std::size_t separator = origin.find("://");
    parts.scheme = origin.substr(0, separator);
    std::string authority = origin.substr(separator + 3);
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        parts.port = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
    }
    parts.host = authority;
    return parts;
}

std::string defaultPort(const std::string& scheme) { return scheme == "https" ? "443" : "80"; }

// Replaces the contents of out, skipping items that are not strings. When the value is no array,
// out stays untouched.
bool listOf(const Json& value, std::vector<std::string>* out) {
    if (!value.is_array()) return false;
    out->clear();
    for (const Json& item : value)
        if (item.is_string()) out->push_back(item.get<std::string>());
    return true;
}

}  // namespace

std::string policyOriginProblem(const std::string& origin) {
    const std::string normal = serve::normalOrigin(origin);
    // An empty normal form must be caught before originKind is asked about it.
    if (origin == "*" || normal.empty())
        return "'" + origin + "' is not an origin (scheme://host[:port], no path; never \"*\")";
    if (serve::originKind(normal) != serve::OriginKind::Web)
        return "'" + origin + "' is not a web site's origin: browser policies are for http:// and https:// origins";
    return std::string();
}

std::string originHost(const std::string& origin) { return partsOf(origin).host; }

std::vector<PolicyFile> browserPolicyFiles(const std::vector<std::string>& origins) {
    std::vector<PolicyFile> files;
    std::string list;
    // The leading semicolon makes each origin a comment line in the .reg file, so an administrator
    // can see what the import allows.
    for (const std::string& origin : origins) list += ";   " + origin + "\r\n";

    PolicyFile reg;
    reg.path = "windows/idcard-browser-policies.reg";
    reg.destination = "Windows: the registry, as an administrator: reg import idcard-browser-policies.reg "
                      "(or the same values by Group Policy)";
    reg.utf16 = true;
    reg.text = "Windows Registry Editor Version 5.00\r\n\r\n"
               "; idcard browsers: lets these web origins reach idcard serve on this machine's loopback\r\n"
               "; without the browser's Local Network Access prompt:\r\n" +
               list +
               "; Chrome and Edge: LoopbackNetworkAllowedForUrls (146 and later, the loopback only) and\r\n"
               "; LocalNetworkAccessAllowedForUrls (Chrome 139, Edge 140 and later; also the local network).\r\n"
               "; Firefox: LocalNetworkAccess SkipDomains (150 and later). Each list is replaced whole.\r\n\r\n";
    // Two browsers times two policies give four lists, each holding the full origins. Firefox gets
    // bare hosts instead, in the list after them.
    for (const auto& browser : kChromeKeys)
        for (const char* policy : kChromePolicies) reg.text += regList(std::string(browser[1]) + "\\" + policy, origins);
    reg.text += regList(kFirefoxSkipDomainsKey, hostsOf(origins));
    files.push_back(reg);

    // The ordered JSON type keeps insertion order, so the members appear in the order of
    // kChromePolicies. Both Linux files get this same text.
    Json chrome = Json::object();
    for (const char* policy : kChromePolicies) chrome[policy] = origins;
    const std::string chromeText = chrome.dump(2) + "\n";
    files.push_back({"linux/etc/chromium/policies/managed/idcard-browser-policies.json",
                     "Linux, Debian's Chromium: /etc/chromium/policies/managed/ (as root)", chromeText, false});
    files.push_back({"linux/etc/opt/chrome/policies/managed/idcard-browser-policies.json",
                     "Linux, Google Chrome: /etc/opt/chrome/policies/managed/ (as root)", chromeText, false});

    Json firefox = Json::object();
    // Indexing an absent member creates it, so this one line builds both enclosing objects.
    firefox["policies"]["LocalNetworkAccess"]["SkipDomains"] = hostsOf(origins);
    files.push_back({"firefox/policies.json",
                     "Firefox: policies.json in the distribution folder beside firefox.exe (on Linux the "
                     "installation's distribution/ or /etc/firefox/policies/); merge into a policies.json that is "
                     "there already",
                     firefox.dump(2) + "\n", false});
    return files;
}

// Strips the pattern from the outside in: scheme, path, port, then host. Only the pattern is put
// in lower case; origin is expected in normal form.
bool chromePatternCovers(const std::string& pattern, const std::string& origin) {
    std::string p = lower(pattern);
    if (p == "*") return true;
    const OriginParts target = partsOf(origin);
    std::string scheme;
    const std::size_t separator = p.find("://");
    if (separator != std::string::npos) {
        scheme = p.substr(0, separator);
        p = p.substr(separator + 3);
    }
    // Drops path, query and fragment before the port is looked for, so a colon in the path cannot
    // be mistaken for it: "a.example:8080/x" becomes "a.example:8080".
    p = p.substr(0, p.find_first_of("/?#"));
    std::string port;
    const std::size_t colon = p.rfind(':');
    if (colon != std::string::npos && p.find(']', colon) == std::string::npos) {
        port = p.substr(colon + 1);
        p = p.substr(0, colon);
    }
    if (!scheme.empty() && scheme != "*" && scheme != target.scheme) return false;
    const std::string targetPort = target.port.empty() ? defaultPort(target.scheme) : target.port;
    if (!port.empty() && port != "*" && port != targetPort) return false;
    if (p.compare(0, 4, "[*.]") == 0) {
        const std::string domain = p.substr(4);
        // For "[*.]b.org" the host "a.b.org" is compared from 7 - 5 - 1 = 1, where ".b.org"
        // matches. The dot keeps "ab.org" out, and the size test keeps the subtraction from
        // wrapping.
        return target.host == domain ||
               (target.host.size() > domain.size() &&
                target.host.compare(target.host.size() - domain.size() - 1, std::string::npos, "." + domain) == 0);
    }
    return p == target.host;
}

bool firefoxDomainCovers(const std::string& domain, const std::string& origin) {
    const std::string host = originHost(origin);
    const std::string d = lower(domain);
    if (d.compare(0, 2, "*.") == 0) {
        // Keeps the dot: "*.b.org" gives ".b.org", which covers "a.b.org" but not "b.org" itself,
        // unlike Chrome's "[*.]" form.
        const std::string suffix = d.substr(1);
        return host.size() > suffix.size() && host.compare(host.size() - suffix.size(), std::string::npos, suffix) == 0;
    }
    return d == host;
}

bool chromeJsonPolicy(const std::string& json, const std::string& policy, std::vector<std::string>* values) {
    // With exceptions turned off, malformed text yields a discarded value, which is not an object,
    // so it ends in the same false as a wrong top level.
    const Json root = Json::parse(json, nullptr, false);
    if (!root.is_object()) return false;
    const auto it = root.find(policy);
    return it != root.end() && listOf(*it, values);
}

bool firefoxJsonSkipDomains(const std::string& json, std::vector<std::string>* domains) {
    const Json root = Json::parse(json, nullptr, false);
    if (!root.is_object()) return false;
    // Each level must exist and be an object before the next is searched. Any gap returns false
    // and leaves domains unchanged.
    const auto policies = root.find("policies");
    if (policies == root.end() || !policies->is_object()) return false;
    const auto access = policies->find("LocalNetworkAccess");
    if (access == policies->end() || !access->is_object()) return false;
    const auto skip = access->find("SkipDomains");
    return skip != access->end() && listOf(*skip, domains);
}

}  // namespace idcard
