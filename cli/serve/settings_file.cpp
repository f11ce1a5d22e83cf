// settings_file.cpp - reading and changing profile-file text.
#include "settings_file.h"

#include <cctype>

namespace idcard {
namespace serve {
namespace {

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    // A byte order mark an editor added is not part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) from = 3;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

// A line's section name ("[serve]" -> "serve"); false for other lines.
bool sectionOf(const std::string& line, std::string* name) {
    const std::string text = trimmed(line);
    if (text.size() < 2 || text.front() != '[') return false;
    const std::size_t close = text.find(']');
    if (close == std::string::npos) return false;
    *name = trimmed(text.substr(1, close - 1));
    return true;
}

// A line's key and value; false for comments, blank lines and sections.
bool entryOf(const std::string& line, std::string* key, std::string* value) {
    const std::string text = trimmed(line);
    if (text.empty() || text[0] == ';' || text[0] == '#' || text[0] == '[') return false;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    *key = trimmed(text.substr(0, equals));
    std::string v = trimmed(text.substr(equals + 1));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    *value = v;
    return !key->empty();
}

bool parsePort(const std::string& text, unsigned* port) {
    if (text.empty() || text.size() > 5) return false;
    unsigned long value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    *port = static_cast<unsigned>(value);
    return true;
}

}  // namespace

bool settingValue(const std::string& text, const std::string& section, const std::string& key, std::string* value) {
    bool inSection = false;
    for (const std::string& line : linesOf(text)) {
        std::string name, k, v;
        if (sectionOf(line, &name)) {
            inSection = sameName(name, section);
        } else if (inSection && entryOf(line, &k, &v) && sameName(k, key)) {
            *value = v;
            return true;
        }
    }
    return false;
}

std::string withSetting(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value) {
    std::vector<std::string> lines = linesOf(text);
    const std::string entry = key + "=" + value;
    bool inSection = false;
    std::size_t sectionEnd = std::string::npos;  // after the section's last entry
    bool replaced = false;
    for (std::size_t i = 0; i < lines.size() && !replaced; ++i) {
        std::string name, k, v;
        if (sectionOf(lines[i], &name)) {
            inSection = sameName(name, section);
            if (inSection && sectionEnd == std::string::npos) sectionEnd = i + 1;
        } else if (inSection) {
            if (entryOf(lines[i], &k, &v) && sameName(k, key)) {
                lines[i] = entry;
                replaced = true;
            } else if (!trimmed(lines[i]).empty()) {
                sectionEnd = i + 1;
            }
        }
    }
    if (!replaced) {
        if (sectionEnd != std::string::npos) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
        } else {
            if (!lines.empty() && !trimmed(lines.back()).empty()) lines.push_back("");
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

DeskSettings readDeskSettings(const std::string& text, std::vector<std::string>* problems) {
    DeskSettings settings;
    std::string value;
    if (settingValue(text, "serve", "port", &value) && !parsePort(value, &settings.port)) {
        problems->push_back("[serve] port=" + value + " is not a port (1 to 65535); " + std::to_string(kDefaultPort) +
                            " is used");
        settings.port = kDefaultPort;
    }
    if (settingValue(text, "serve", "allow_origins", &value)) {
        std::size_t from = 0;
        while (from < value.size()) {
            std::size_t end = value.find_first_of(" \t", from);
            if (end == std::string::npos) end = value.size();
            if (end > from) settings.allowOrigins.push_back(value.substr(from, end - from));
            from = end + 1;
        }
    }
    if (settingValue(text, "serve", "logon_start", &value)) {
        if (value == "0") settings.logonStart = false;
        else if (value != "1") problems->push_back("[serve] logon_start=" + value + " is neither 1 nor 0; 1 is used");
    }
    if (settingValue(text, "desk", "service", &value)) settings.service = value;
    return settings;
}

std::string joinOrigins(const std::vector<std::string>& origins) {
    std::string text;
    for (const std::string& origin : origins) text += (text.empty() ? "" : " ") + origin;
    return text;
}

}  // namespace serve
}  // namespace idcard
