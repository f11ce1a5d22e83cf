// settings_edit.cpp - a line-by-line reading of the profile syntax: "[name]"
// starts a section, "key=value" sets a key (blanks around both trimmed), ";"
// and "#" start comment lines, anything else is kept and ignored.
#include "settings_edit.h"

#include <algorithm>
#include <vector>

#include "serve/security.h"

namespace idcard {
namespace {

// Checks settings given as text and reads or rewrites profile text held in strings; no file is
// touched here. parseSettingItem() turns one SECTION.KEY=VALUE into an item, while iniValue() and
// setIniValue() walk the lines from splitLines() and let sectionOf() and keyOf() classify them.
// Each line keeps its own ending apart from its text, so joining the lines again gives back the
// input and an edit leaves the other lines' text as it was.
std::string trim(const std::string& s) {
    const std::size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    const std::size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// Folds A to Z only, independent of the locale; other bytes must match exactly.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

struct Line {
    std::string text;  // without its end
    std::string end;   // "\r\n", "\n" or "" (the last line without one)
};

std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) {
            lines.push_back({text.substr(at), ""});
            break;
        }
        // The nl > at test keeps an empty line from looking at the byte before it. "a\r\nb" gives
        // "a" with "\r\n", then "b" with no ending.
        const bool cr = nl > at && text[nl - 1] == '\r';
        lines.push_back({text.substr(at, nl - at - (cr ? 1 : 0)), cr ? "\r\n" : "\n"});
        at = nl + 1;
    }
    return lines;
}

// The section a line opens, or false.
bool sectionOf(const std::string& line, std::string* name) {
    const std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    *name = trim(t.substr(1, t.size() - 2));
    return true;
}

// The key a line sets, or false.
bool keyOf(const std::string& line, std::string* key, std::string* value) {
    const std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') return false;
    // The first '=' splits, so a value may itself contain '='.
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    *key = trim(t.substr(0, eq));
    if (value) *value = trim(t.substr(eq + 1));
    return !key->empty();
}

bool validPort(const std::string& v) {
    // Five digits at most keep n within 99999, so the sum cannot overflow before the range check.
    // Leading zeros pass: "00080" is 80.
    if (v.empty() || v.size() > 5) return false;
    unsigned n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n >= 1 && n <= 65535;
}

}  // namespace

bool parseSettingItem(const std::string& text, SettingItem* item, std::string* error) {
    const std::size_t dot = text.find('.');
    const std::size_t eq = text.find('=');
    // The dot must come before the '='. In "port=1.5" the dot is at 5 and the '=' at 4, so it is
    // refused; dots inside a value do no harm once the section has its own.
    if (dot == std::string::npos || eq == std::string::npos || dot > eq) {
        *error = "'" + text + "' is not SECTION.KEY=VALUE";
        return false;
    }
    item->section = text.substr(0, dot);
    item->key = text.substr(dot + 1, eq - dot - 1);
    const std::string value = text.substr(eq + 1);
    // Compared with case, unlike the names looked up in the file.
    const std::string name = item->section + "." + item->key;
    if (name == "serve.port") {
        if (!validPort(value)) {
            *error = "serve.port needs a port number from 1 to 65535, not '" + value + "'";
            return false;
        }
        item->value = value;
    } else if (name == "serve.logon_start") {
        if (value != "0" && value != "1") {
            *error = "serve.logon_start takes 1 (start at log-on) or 0, not '" + value + "'";
            return false;
        }
        item->value = value;
    } else if (name == "serve.allow_origins") {
        std::string list;
        std::size_t at = 0;
        while (at < value.size()) {
            // With no separator left, find_first_of gives npos, the largest value, and min turns
            // it into the end of the text.
            const std::size_t end = std::min(value.find_first_of(" \t,", at), value.size());
            const std::string origin = value.substr(at, end - at);
            at = end + 1;
            if (origin.empty()) continue;
            if (origin == "*") {
                *error = "serve.allow_origins: '*' would let every web page read the card; name each web system's origin";
                return false;
            }
            const std::string normal = serve::normalOrigin(origin);
            if (normal.empty()) {
                *error = "serve.allow_origins: '" + origin + "' is not an origin such as https://his.example.org";
                return false;
            }
            if ((" " + list + " ").find(" " + normal + " ") == std::string::npos) list += (list.empty() ? "" : " ") + normal;
        }
        // An empty value is accepted and gives an empty list.
        item->value = list;
    } else if (name == "desk.service") {
        // A line break would split the entry into two lines of the file.
        if (value.empty() || value.find_first_of("\r\n") != std::string::npos) {
            *error = "desk.service needs the full path of an idcard.exe";
            return false;
        }
        item->value = value;
    } else {
        *error = "unknown setting '" + name + "' (serve.port, serve.allow_origins, serve.logon_start, desk.service)";
        return false;
    }
    return true;
}

// Sections of the same name count as one, and the first matching key wins. When nothing matches,
// value is left untouched.
bool iniValue(const std::string& text, const std::string& section, const std::string& key, std::string* value) {
    std::string current, name, k, v;
    bool inSection = false;
    for (const Line& line : splitLines(text)) {
        if (sectionOf(line.text, &name)) inSection = sameName(name, section);
        else if (inSection && keyOf(line.text, &k, &v) && sameName(k, key)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// Changes the first matching key, or adds the entry after the section's last key. With
// "[serve]\nport=1\n\n[desk]\n" a new serve key has sectionEnd 2 and lands above the blank line.
// With ifMissing, a key already there keeps its value, even an empty one.
std::string setIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value, bool ifMissing) {
    std::vector<Line> lines = splitLines(text);
    const std::string end = lines.empty() || lines[0].end.empty() ? "\r\n" : lines[0].end;
    const std::string entry = key + "=" + value;
    std::size_t sectionEnd = std::string::npos;  // index after the section's last key line
    bool inSection = false;
    std::string name, k;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (sectionOf(lines[i].text, &name)) {
            inSection = sameName(name, section);
            // A section without keys takes the entry right below its heading. A repeated heading
            // does not move the place, but a key under it does.
            if (inSection && sectionEnd == std::string::npos) sectionEnd = i + 1;
        } else if (inSection && keyOf(lines[i].text, &k, nullptr)) {
            if (sameName(k, key)) {
                // The whole line is replaced, indentation included; its line ending stays.
                if (!ifMissing) lines[i].text = entry;
                std::string out;
                for (const Line& l : lines) out += l.text + l.end;
                return out;
            }
            sectionEnd = i + 1;
        }
    }
    // Without this, an entry added after an unfinished last line would run into it, as in
    // "port=1[desk]".
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = end;
    if (sectionEnd == std::string::npos) {
        lines.push_back({"[" + section + "]", end});
        sectionEnd = lines.size();
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), Line{entry, end});
    std::string out;
    for (const Line& l : lines) out += l.text + l.end;
    return out;
}

}  // namespace idcard
