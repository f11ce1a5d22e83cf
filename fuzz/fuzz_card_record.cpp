// fuzz_card_record.cpp - any card through the value layer: a 256-byte text
// record and the vendor's nine texts from the input, decoded as every kind of
// card (a foreign card once more from a shortened text, keeping the groups of
// the one before), then indexes 27 and 28 made and parsed back. Both are valid
// UTF-8 and valid JSON, 28 is 27 with "photo" last, and every card of a kind
// has the same members in the same order.
//
// Input: the text record (bytes 0-255, zero-filled when shorter), then the
// nine vendor texts separated by zero bytes, then the bytes of the photo's
// bitmap (none when the input ends first).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "card.h"
#include "card_decode.h"
#include "card_record.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// The vendor's bytes as UTF-16 units: a byte below 0x80 alone, any other with
// the byte after it as one unit, so that every unit, a lone surrogate
// included, can come out.
std::wstring anyUnits(const std::string& bytes) {
    std::wstring units;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80 || i + 1 == bytes.size()) {
            units.push_back(static_cast<wchar_t>(b));
        } else {
            units.push_back(static_cast<wchar_t>(b << 8 | static_cast<unsigned char>(bytes[++i])));
        }
    }
    return units;
}

bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            n = 1;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            n = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4;
            cp = b & 0x07;
        } else return false;
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// The members each kind's record had the first time it was seen.
std::map<std::string, std::vector<std::string>>& membersOfKind() {
    static std::map<std::string, std::vector<std::string>> members;
    return members;
}

void checkRecords(const cardtext::Card& card) {
    const std::string whole = cardtext::wholeCardRecord(card, &anyUnits);
    const std::string withPhoto = cardtext::wholeCardRecordWithPhoto(card, &anyUnits);
    if (!card.holdsFields()) {
        check(whole.empty() && withPhoto.empty());
        return;
    }
    check(validUtf8(whole) && validUtf8(withPhoto));
    const nlohmann::ordered_json a = nlohmann::ordered_json::parse(whole);  // throws, and so fails, when invalid
    nlohmann::ordered_json b = nlohmann::ordered_json::parse(withPhoto);
    check(a.is_object() && b.is_object() && !a.empty() && a.begin().key() == "kind");
    std::vector<std::string> keys;
    for (auto it = a.begin(); it != a.end(); ++it) {
        check(it.value().is_string());
        keys.push_back(it.key());
    }
    const auto seen = membersOfKind().emplace(a["kind"].get<std::string>(), keys);
    check(seen.first->second == keys);

    check(b.size() == a.size() + 1 && (--b.end()).key() == "photo");
    const nlohmann::ordered_json& photo = b["photo"];
    check(photo.is_null() || (photo.is_string() && photo.get<std::string>().rfind("data:image/png;base64,", 0) == 0));
    check(photo.is_null() == !(card.photo && !card.photo->pngDataUrl().empty()));
    b.erase("photo");
    check(b == a);
    check(cardtext::wholeCardRecord(cardtext::withoutTexts(card), &anyUnits).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t kRecord = 256;
    unsigned char record[kRecord] = {};
    for (std::size_t i = 0; i < size && i < kRecord; ++i) record[i] = data[i];
    std::string vendorTexts[cardtext::kVendorTextCount];
    std::size_t at = kRecord;
    for (std::string& text : vendorTexts) {
        while (at < size && data[at] != 0) text.push_back(static_cast<char>(data[at++]));
        if (at < size) ++at;  // the separator
    }
    std::shared_ptr<const cardtext::CardPhoto> photo;
    if (at < size)
        photo = std::make_shared<const cardtext::CardPhoto>(std::vector<unsigned char>(data + at, data + size));

    const std::wstring text = cardtext::textFromRecord(record, kRecord);
    // The card as it is, and as a permit where the text reaches character 124.
    std::vector<cardtext::Card> cards = {cardtext::residentCard(text, vendorTexts, &anyUnits)};
    if (text.size() > 124) {
        std::wstring permit = text;
        permit[124] = L'J';
        cards.push_back(cardtext::residentCard(permit, vendorTexts, &anyUnits));
        check(cards.back().kind == cardtext::CardKind::Permit);
    }
    for (cardtext::CardKind kind : {cardtext::CardKind::Foreign, cardtext::CardKind::Foreign2023}) {
        std::optional<cardtext::Card> card = cardtext::foreignCard(kind, text, nullptr);
        check(card.has_value() == (text.size() >= cardtext::foreignMinLength(kind)));
        if (!card) continue;
        check(card->fields.size() == cardtext::kForeignFields);
        // A shorter text keeps the groups it lacks from this card.
        const std::size_t shorter = cardtext::foreignMinLength(kind) + text.size() % 17;
        if (shorter < text.size()) {
            std::optional<cardtext::Card> next = cardtext::foreignCard(kind, text.substr(0, shorter), &*card);
            check(next.has_value() && next->field(18) == card->field(18));
            cards.push_back(std::move(*next));
        }
        cards.push_back(std::move(*card));
    }
    for (cardtext::Card& card : cards) {
        card.photo = photo;
        checkRecords(card);
    }
    return 0;
}
