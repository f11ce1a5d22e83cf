// settings_file.cpp - reading and changing the profile text of settings.ini.
#include "settings_file.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "security.h"

namespace idcard {
namespace serve {
namespace {

// Reads and edits profile text held in strings, without touching a file. Text is split into lines,
// the first section of the wanted name is located, and its entries are then read or one of them is
// replaced, with other lines keeping their place. On top of that sit the checks for the service's
// settings: reading tolerates bad values and reports them as problems, while a single item given
// as text is refused with an error.
const char kBlanks[] = " \t\r\n";
const char kSection[] = "serve";

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Compares without regard to ASCII case, so [Serve] and PORT are found as well. The casts matter
// because tolower is undefined for negative char values.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    // An editor's byte order mark is no part of the first line, nor are
    // repeated ones (an editor that added one to a file that had one): a
    // change writes none, so the file reads back the same.
    std::size_t from = 0;
    while (text.compare(from, 3, "\xEF\xBB\xBF") == 0) from += 3;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        // Stepping past the newline means a final line end adds no empty line: "a\nb\n" gives two
        // lines, the same as "a\nb".
        from = end + 1;
    }
    return lines;
}

// "[serve]" -> "serve"; false for any other line.
bool sectionOf(const std::string& line, std::string* name) {
    const std::string text = trimmed(line);
    if (text.size() < 2 || text[0] != '[') return false;
    const std::size_t close = text.find(']');
    // Text after the bracket is ignored, so "[serve] ; note" still opens the section.
    if (close == std::string::npos) return false;
    *name = trimmed(text.substr(1, close - 1));
    return true;
}

// "key = value" -> key, value; false for comments, blank lines, sections
// and lines without "=".
bool entryOf(const std::string& line, std::string* key, std::string* value) {
    const std::string text = trimmed(line);
    if (text.empty() || text[0] == ';' || text[0] == '#' || text[0] == '[') return false;
    // Splits at the first "=", so a value may itself contain more of them.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    *key = trimmed(text.substr(0, equals));
    std::string v = trimmed(text.substr(equals + 1));
    // Drops one pair of matching quotes, which lets a value keep blanks at its ends. Blanks inside
    // the quotes are not trimmed again.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    *value = v;
    // A line such as "=x" has no key and is no entry, although both outputs have been written by
    // then.
    return !key->empty();
}

// Where a section's lines are: from its header (the first of that name) to
// the next header.
struct SectionSpan {
    bool found = false;
    std::size_t header = 0;
    std::size_t end = 0;  // the next section's header, or the line count
};

// A later section with the same name is not merged: the span stops at the next header of any name.
// When nothing matches, found stays false and end is the line count.
SectionSpan findSection(const std::vector<std::string>& lines, const std::string& section) {
    SectionSpan span;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (!sectionOf(lines[i], &name)) continue;
        if (span.found) {
            span.end = i;
            return span;
        }
        if (sameName(name, section)) {
            span.found = true;
            span.header = i;
        }
    }
    span.end = lines.size();
    return span;
}

// How the text's lines end: as its first line ends, CR LF when it has no
// line end yet.
const char* lineEndOf(const std::string& text) {
    // A newline at position 0 has no character before it, so that case is tested before looking
    // back for the CR.
    const std::size_t end = text.find('\n');
    return end != std::string::npos && (end == 0 || text[end - 1] != '\r') ? "\n" : "\r\n";
}

bool parsePort(const std::string& text, unsigned* port) {
    // Five digits at most keep the sum at 99999 or less, so it cannot overflow before the range
    // check. Leading zeros pass within that length: "00080" gives 80.
    if (text.empty() || text.size() > 5) return false;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    *port = static_cast<unsigned>(value);
    return true;
}

}  // namespace

// The first entry with the key wins, which is also the one withSetting replaces. On false, value
// is left as it was, so callers can keep a default.
bool settingValue(const std::string& text, const std::string& section, const std::string& key, std::string* value) {
    const std::vector<std::string> lines = linesOf(text);
    const SectionSpan span = findSection(lines, section);
    if (!span.found) return false;
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        std::string k, v;
        if (entryOf(lines[i], &k, &v) && sameName(k, key)) {
            *value = v;
            return true;
        }
    }
    return false;
}

std::string withSetting(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value) {
    // The text is rebuilt from these lines, so a change also drops a byte order mark, gives every
    // line the ending of the first and ends the last line.
    std::vector<std::string> lines = linesOf(text);
    const char* end = lineEndOf(text);
    const std::string entry = key + "=" + value;
    const SectionSpan span = findSection(lines, section);
    if (span.found) {
        // Comments move this position forward too, but blank lines do not, so a new entry lands
        // before the gap that precedes the next section. With [serve] at 0, port at 1, a blank at
        // 2 and [desk] at 3, it is inserted at 2.
        std::size_t after = span.header + 1;  // after the section's last entry
        bool replaced = false;
        for (std::size_t i = span.header + 1; i < span.end && !replaced; ++i) {
            std::string k, v;
            if (entryOf(lines[i], &k, &v) && sameName(k, key)) {
                // The whole line is replaced, including its spacing and any quotes around the old
                // value.
                lines[i] = entry;
                replaced = true;
            } else if (!trimmed(lines[i]).empty()) {
                after = i + 1;
            }
        }
        if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), entry);
    } else {
        // Sets the new section apart with one blank line, unless the text is empty or already ends
        // in one.
        if (!lines.empty() && !trimmed(lines.back()).empty()) lines.push_back(std::string());
        lines.push_back("[" + section + "]");
        lines.push_back(entry);
    }
    std::string out;
    for (const std::string& line : lines) out += line + end;
    return out;
}

namespace {

// The origins of a list, each once; what is not an origin goes to
// `problems`, after `label`.
std::vector<std::string> originsOf(const std::string& value, const std::string& label,
                                   std::vector<std::string>* problems) {
    std::vector<std::string> origins;
    std::size_t from = 0;
    while (from < value.size()) {
        from = value.find_first_not_of(kBlanks, from);
        if (from == std::string::npos) break;
        std::size_t end = value.find_first_of(kBlanks, from);
        if (end == std::string::npos) end = value.size();
        const std::string entry = value.substr(from, end - from);
        // Continues at the blank after the entry, so each round moves forward and the loop ends.
        from = end;
        // Duplicates are looked for after normalising, so two spellings of one origin that differ
        // only in case give a single entry, at the place of the first.
        const std::string origin = normalOrigin(entry);
        if (origin.empty()) {
            problems->push_back(label + (entry == "*" ? std::string("\"*\" is never allowed: name each web system's origin")
                                                      : entry.substr(0, 200) +
                                                            " is not an origin such as https://his.example.org"));
        } else if (std::find(origins.begin(), origins.end(), origin) == origins.end()) {
            origins.push_back(origin);
        }
    }
    return origins;
}

}  // namespace

std::vector<std::string> splitOrigins(const std::string& value, std::vector<std::string>* problems) {
    return originsOf(value, "[serve] allow_origins: ", problems);
}

// Splits and checks one SECTION.KEY=VALUE item. The item's fields are filled before the value is
// checked, so the caller must not use them after false. Unlike names in the file, these are
// compared with regard to case.
bool parseSettingItem(const std::string& text, SettingItem* item, std::string* error) {
    const std::size_t dot = text.find('.');
    const std::size_t equals = text.find('=');
    if (dot == std::string::npos || equals == std::string::npos || dot > equals) {
        *error = "'" + text.substr(0, 200) + "' is not SECTION.KEY=VALUE";
        return false;
    }
    item->section = text.substr(0, dot);
    item->key = text.substr(dot + 1, equals - dot - 1);
    item->value = text.substr(equals + 1);
    const std::string name = item->section + "." + item->key;
    const std::string& value = item->value;
    unsigned port = 0;
    if (name == "serve.port") {
        if (!parsePort(value, &port)) {
            *error = "serve.port needs a port number from 1 to 65535, not '" + value.substr(0, 40) + "'";
            return false;
        }
    } else if (name == "serve.logon_start") {
        if (value != "0" && value != "1") {
            *error = "serve.logon_start takes 1 (start at log-on) or 0, not '" + value.substr(0, 40) + "'";
            return false;
        }
    } else if (name == "serve.allow_origins") {
        // Commas are accepted here as well as blanks; entries read from the file are split at
        // blanks only.
        std::string list = value;
        std::replace(list.begin(), list.end(), ',', ' ');
        std::vector<std::string> problems;
        const std::vector<std::string> origins = originsOf(list, "serve.allow_origins: ", &problems);
        // One bad origin refuses the whole list, and only the first problem is told.
        if (!problems.empty()) {
            *error = problems.front();
            return false;
        }
        // Stores the normalised list, with duplicates gone and single spaces between, in place of
        // the text as typed. An empty list is accepted and gives an empty value.
        item->value = joinOrigins(origins);
    } else if (name == "desk.service") {
        // A line break would spill into a further line of the file and could be read there as
        // another entry or section. Whether the path exists is not checked.
        if (value.empty() || value.find_first_of("\r\n") != std::string::npos) {
            *error = "desk.service needs the full path of an idcard.exe";
            return false;
        }
    } else {
        *error = "unknown setting '" + name.substr(0, 200) +
                 "' (serve.port, serve.allow_origins, serve.logon_start, desk.service)";
        return false;
    }
    return true;
}

// Joins with single spaces, the form splitOrigins takes apart again.
std::string joinOrigins(const std::vector<std::string>& origins) {
    std::string text;
    for (const std::string& origin : origins) text += (text.empty() ? "" : " ") + origin;
    return text;
}

// Starts from the defaults and overwrites only what the text holds in valid form, so a missing
// section or key is no problem and a bad value costs just that setting.
ServeSettings readServeSettings(const std::string& text, std::vector<std::string>* problems) {
    ServeSettings settings;
    std::string value;
    // parsePort writes its output only on success, so a bad value leaves the default port in
    // place.
    if (settingValue(text, kSection, "port", &value) && !parsePort(value, &settings.port))
        problems->push_back("[serve] port=" + value.substr(0, 40) + " is not a port (1 to 65535); " +
                            std::to_string(kDefaultPort) + " is used");
    // Origins that are malformed are reported and left out; the others still take effect.
    if (settingValue(text, kSection, "allow_origins", &value)) settings.allowOrigins = splitOrigins(value, problems);
    if (settingValue(text, kSection, "logon_start", &value)) {
        if (value == "0") settings.logonStart = false;
        else if (value != "1") problems->push_back("[serve] logon_start=" + value.substr(0, 40) + " is neither 1 nor 0; 1 is used");
    }
    return settings;
}

// Gives the first reason the settings cannot be kept, or "" when there is none. It changes
// nothing, so origins must already be in normal form.
std::string settingsProblem(const ServeSettings& settings) {
    if (settings.port < 1 || settings.port > 65535) return "the port must be from 1 to 65535";
    for (const std::string& origin : settings.allowOrigins) {
        if (origin == "*") return "\"*\" is never allowed: name each web system's origin";
        // Requiring the normal form rules out blanks and line breaks, which would break up the
        // space-separated list when it is written.
        if (origin.empty() || normalOrigin(origin) != origin)
            return "not an origin in its normal form (scheme://host[:port], lower case, no path): " + origin.substr(0, 200);
    }
    return std::string();
}

// Each step edits the previous step's text, so the section the first one may add is found by the
// next two. Empty text with port 17600, no origins and log-on start on becomes [serve],
// port=17600, allow_origins= and logon_start=1, each on its own line.
std::string withServeSettings(const std::string& text, const ServeSettings& settings) {
    std::string out = withSetting(text, kSection, "port", std::to_string(settings.port));
    out = withSetting(out, kSection, "allow_origins", joinOrigins(settings.allowOrigins));
    return withSetting(out, kSection, "logon_start", settings.logonStart ? "1" : "0");
}

}  // namespace serve
}  // namespace idcard
