// format.cpp - text and JSON output of a card.
#include "format.h"

#include <cstddef>

#include "json.h"

namespace idcard {
namespace {

// Labels are ASCII, so padding by bytes lines the values up.
const std::size_t kLabelWidth = 24;

// A text with its line breaks as spaces: the text outputs promise a line per
// entry (read) or per card (watch), whatever the card holds. Values, and the
// keys and labels of a whole-card record's members, come from the card.
std::string oneLine(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return value;
}

std::string labelled(const std::string& label, const std::string& value) {
    std::string line = oneLine(label) + ":";
    if (line.size() < kLabelWidth) line.append(kLabelWidth - line.size(), ' ');
    else line += ' ';
    return line + oneLine(value) + "\n";
}

// "kind" and every entry as JSON members; `separator` goes between two
// members, `colon` between a key and its value.
std::string jsonMembers(const CardView& view, const std::string& separator, const std::string& colon) {
    std::string out = jsonString("kind") + colon + jsonString(kindKey(view.kind));
    for (const CardEntry& entry : view.entries) out += separator + jsonString(entry.key) + colon + jsonString(entry.value);
    return out;
}

}  // namespace

std::string formatReadText(const CardView& view, const std::string& photoNote) {
    std::string out = labelled("Card", kindLabel(view.kind));
    for (const CardEntry& entry : view.entries) out += labelled(entry.label, entry.value);
    out += labelled("Photo", photoNote);
    return out;
}

std::string formatReadJson(const CardView& view, const std::string* photoPath) {
    std::string out = "{\n  " + jsonMembers(view, ",\n  ", ": ");
    out += ",\n  " + jsonString("photo") + ": " + (photoPath ? jsonString(*photoPath) : std::string("null"));
    return out + "\n}\n";
}

std::string formatWatchText(int sequence, const CardView& view) {
    std::string out = "card " + std::to_string(sequence) + ": " + kindLabel(view.kind);
    for (const CardEntry& entry : view.entries) out += "; " + oneLine(entry.key) + "=" + oneLine(entry.value);
    return out + "\n";
}

std::string formatWatchJson(const CardView& view) { return "{" + jsonMembers(view, ",", ":") + "}\n"; }

}  // namespace idcard
