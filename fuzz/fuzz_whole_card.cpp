// fuzz_whole_card.cpp - any UTF-16 texts through the whole-card record: the
// UTF-8 conversion never yields invalid UTF-8, and the JSON object always
// parses back with the kind first and every value as given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "whole_card.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input as UTF-16 code units, cut into values at each U+0000.
    std::wstring text;
    for (std::size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
    cardtext::CardEntries entries;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != L'\0') continue;
        const std::string value = cardtext::utf8FromWide(text.substr(start, i - start));
        (void)nlohmann::json(value).dump();  // throws (and so fails) on invalid UTF-8
        entries.push_back({"k" + std::to_string(entries.size()), value});
        start = i + 1;
    }
    const std::string json = cardtext::wholeCardJson("resident", entries);
    const nlohmann::ordered_json card = nlohmann::ordered_json::parse(json);
    check(card.begin().key() == "kind" && card.size() == entries.size() + 1);
    for (const auto& e : entries) check(card[e.first].get<std::string>() == e.second);
    if (size >= 8) {
        const std::string y(reinterpret_cast<const char*>(data), 4), m(reinterpret_cast<const char*>(data) + 4, 2),
            d(reinterpret_cast<const char*>(data) + 6, 2);
        const std::string iso = cardtext::isoDate(y, m, d);
        check(iso.size() == 10 || iso == y + m + d);
    }
    return 0;
}
