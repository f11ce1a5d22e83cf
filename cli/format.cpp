// format.cpp - text and JSON output of a card.
#include "format.h"

#include <cstddef>

#include <nlohmann/json.hpp>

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

// Members in the order they are added: "kind" first, then the entries.
using Json = nlohmann::ordered_json;

Json cardObject(const CardView& view) {
    Json card = Json::object();
    card["kind"] = kindKey(view.kind);
    for (const CardEntry& entry : view.entries) card[entry.key] = entry.value;
    return card;
}

// `indent` -1: one line. Bytes that are not UTF-8 become U+FFFD, so the output
// is always valid JSON and valid UTF-8.
std::string dump(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string formatReadText(const CardView& view, const std::string& photoNote) {
    std::string out = labelled("Card", kindLabel(view.kind));
    for (const CardEntry& entry : view.entries) out += labelled(entry.label, entry.value);
    out += labelled("Photo", photoNote);
    return out;
}

std::string formatReadJson(const CardView& view, const std::string* photoPath) {
    Json card = cardObject(view);
    card["photo"] = photoPath ? Json(*photoPath) : Json(nullptr);
    return dump(card, 2);
}

std::string formatWatchText(int sequence, const CardView& view) {
    std::string out = "card " + std::to_string(sequence) + ": " + kindLabel(view.kind);
    for (const CardEntry& entry : view.entries) out += "; " + oneLine(entry.key) + "=" + oneLine(entry.value);
    return out + "\n";
}

std::string formatWatchJson(const CardView& view) { return dump(cardObject(view), -1); }

}  // namespace idcard
