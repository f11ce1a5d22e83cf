// whole_card.cpp - the whole-card JSON record and its text helpers.
#include "whole_card.h"

#include <nlohmann/json.hpp>

namespace cardtext {

namespace {

// Converts UTF-16 text to UTF-8, joins date parts and writes a card's entries as one line of JSON.
// utf8FromWide settles surrogates first, so appendUtf8 gets only valid code points. Both JSON
// functions build the object in cardObject and print it through oneLine, which keeps their output
// the same but for the photo member.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool allDigits(const std::string& s, std::size_t length) {
    if (s.size() != length) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string utf8FromWide(const std::wstring& text) {
    std::string out;
    // Three bytes a unit is the upper bound, since a surrogate pair needs four bytes for two
    // units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = static_cast<char16_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const char32_t next = static_cast<char16_t>(text[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        // Only the unpaired unit is replaced; the one after it is handled by itself in the next
        // round.
        appendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
    }
    return out;
}

std::string isoDate(const std::string& year, const std::string& month, const std::string& day) {
    // All three parts must qualify: "2030" with an empty month and day comes back as "2030",
    // without hyphens.
    if (allDigits(year, 4) && allDigits(month, 2) && allDigits(day, 2)) return year + "-" + month + "-" + day;
    return year + month + day;
}

namespace {
nlohmann::ordered_json cardObject(const std::string& kind, const CardEntries& entries) {
    nlohmann::ordered_json card;
    card["kind"] = kind;
    // Assignment by key means that a repeated key keeps its first position and takes the last
    // value.
    for (const auto& entry : entries) card[entry.first] = entry.second;
    return card;
}

std::string oneLine(const nlohmann::ordered_json& card) {
    return card.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

std::string wholeCardJson(const std::string& kind, const CardEntries& entries) {
    return oneLine(cardObject(kind, entries));
}

std::string wholeCardJsonWithPhoto(const std::string& kind, const CardEntries& entries, const std::string* photo) {
    nlohmann::ordered_json card = cardObject(kind, entries);
    // A null pointer gives JSON null, while an empty string stays "", so the two remain distinct.
    card["photo"] = photo ? nlohmann::ordered_json(*photo) : nlohmann::ordered_json(nullptr);
    return oneLine(card);
}

}  // namespace cardtext
