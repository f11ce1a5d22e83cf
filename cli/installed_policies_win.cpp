// installed_policies_win.cpp - registry lists (values 1, 2, ... under a
// policy's key) and policy files, read; nothing is changed.
#include "installed_policies_win.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "browser_policies.h"
#include "file_text.h"
#include "text_win.h"

namespace idcard {
namespace {

// Gathers the browser policies set on this machine into one list, an entry for each place where a
// policy is found. The public function at the end runs the helpers in turn: registry keys first,
// then Firefox's file under the program folders, then, under Wine, files on drive Z:. The helpers
// append to the same vector and pass over a source that is absent or unreadable, so a missing
// browser is no error. A last pass drops entries that were reached twice by the same path.
const std::size_t kMaxPolicyFile = 1 << 20;

// The string values of `key` (a list policy's values), in their names'
// order; false when there is no such key.
bool registryList(HKEY root, const std::wstring& key, std::vector<std::string>* values) {
    // KEY_WOW64_64KEY opens the 64-bit registry view even from a 32-bit process, which would
    // otherwise be redirected for keys under HKLM\SOFTWARE.
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) return false;
    std::vector<std::pair<long, std::string>> found;
    // The fixed bound ends the loop even if each call fails with something other than
    // ERROR_NO_MORE_ITEMS, since such failures only skip to the next index.
    for (DWORD index = 0; index < 1000; ++index) {
        wchar_t name[64];
        // Both sizes are set anew on each pass because RegEnumValueW overwrites them with the
        // lengths it returned. The name size counts characters, the data size bytes.
        DWORD nameSize = 64;
        wchar_t data[2048];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        const LONG result = RegEnumValueW(opened, index, name, &nameSize, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::size_t chars = dataSize / sizeof(wchar_t);
        // Registry strings may be stored with or without their closing zero, so one is dropped
        // only if present: "ab" with its zero is 6 bytes, 3 characters, and gives 2.
        std::wstring value(data, chars && data[chars - 1] == L'\0' ? chars - 1 : chars);
        found.emplace_back(std::wcstol(name, nullptr, 10), wideToUtf8(value));
    }
    RegCloseKey(opened);
    // Enumeration order is not guaranteed. Sorting on the parsed number puts "2" before "10",
    // which sorting the names as text would not; a name that is no number counts as 0 and comes
    // first.
    std::sort(found.begin(), found.end());
    values->clear();
    for (const auto& entry : found) values->push_back(entry.second);
    return true;
}

void addRegistry(std::vector<DoctorPolicy>* policies, const char* browser, const std::wstring& base, const char* policy,
                 const std::wstring& key) {
    const struct {
        HKEY root;
        const char* name;
    } roots[] = {{HKEY_LOCAL_MACHINE, "HKLM"}, {HKEY_CURRENT_USER, "HKCU"}};
    for (const auto& root : roots) {
        std::vector<std::string> values;
        // An existing key without values still gives an entry, with an empty list; only a key that
        // cannot be opened gives none.
        if (registryList(root.root, base + L"\\" + key, &values))
            policies->push_back({browser, policy, std::string(root.name) + "\\" + wideToUtf8(base + L"\\" + key), values});
    }
}

void addChromeFiles(std::vector<DoctorPolicy>* policies, const char* browser, const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*.json").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring path = folder + L"\\" + found.cFileName;
        std::string text;
        // In a do-while, continue goes to the condition, so the search still moves on to the next
        // file.
        if (!readFileText(path, kMaxPolicyFile, &text)) continue;
        for (const char* policy : kChromePolicies) {
            std::vector<std::string> values;
            if (chromeJsonPolicy(text, policy, &values)) policies->push_back({browser, policy, wideToUtf8(path), values});
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void addFirefoxFile(std::vector<DoctorPolicy>* policies, const std::wstring& path) {
    std::string text;
    std::vector<std::string> domains;
    if (readFileText(path, kMaxPolicyFile, &text) && firefoxJsonSkipDomains(text, &domains))
        policies->push_back({"Firefox", "LocalNetworkAccess.SkipDomains", wideToUtf8(path), domains});
}

std::wstring environment(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    // On success the call returns the length without the zero; for a value too long for the buffer
    // it returns the size needed, which is MAX_PATH or more. Unset and too long both become empty.
    return n > 0 && n < MAX_PATH ? std::wstring(value) : std::wstring();
}

bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and Windows' own does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

std::vector<DoctorPolicy> installedBrowserPolicies() {
    std::vector<DoctorPolicy> policies;
    for (const char* policy : kChromePolicies) {
        const std::wstring key = utf8ToWide(policy);
        addRegistry(&policies, "Chrome", L"SOFTWARE\\Policies\\Google\\Chrome", policy, key);
        addRegistry(&policies, "Edge", L"SOFTWARE\\Policies\\Microsoft\\Edge", policy, key);
    }
    addRegistry(&policies, "Firefox", L"SOFTWARE\\Policies\\Mozilla\\Firefox", "LocalNetworkAccess.SkipDomains",
                L"LocalNetworkAccess\\SkipDomains");
    for (const wchar_t* programs : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
        const std::wstring folder = environment(programs);
        // With an empty folder the path would start at the root of the current drive.
        if (!folder.empty()) addFirefoxFile(&policies, folder + L"\\Mozilla Firefox\\distribution\\policies.json");
    }
    if (underWine()) {
        // The Linux desk's own browsers, whose files the service's machine shares.
        addChromeFiles(&policies, "Chromium", L"Z:\\etc\\chromium\\policies\\managed");
        addChromeFiles(&policies, "Chrome", L"Z:\\etc\\opt\\chrome\\policies\\managed");
        for (const wchar_t* path : {L"Z:\\etc\\firefox\\policies\\policies.json",
                                    L"Z:\\usr\\lib\\firefox-esr\\distribution\\policies.json",
                                    L"Z:\\usr\\lib\\firefox\\distribution\\policies.json"})
            addFirefoxFile(&policies, path);
    }
    // ProgramFiles and ProgramW6432 name one folder in a 64-bit process.
    std::vector<DoctorPolicy> unique;
    for (const DoctorPolicy& p : policies) {
        bool seen = false;
        // The policy is compared as well as the source, because one Chrome JSON file can give
        // several policies. The first entry found is kept, so the order stays.
        for (const DoctorPolicy& u : unique) seen = seen || (u.source == p.source && u.policy == p.policy);
        if (!seen) unique.push_back(p);
    }
    return unique;
}

}  // namespace idcard
