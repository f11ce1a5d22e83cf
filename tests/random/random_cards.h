// random_cards.h - random card records and vendor texts for the tests that
// feed the library what no card would give: random text records (character
// 124 often a card kind), random photo records, raw unterminated GetTextInfo
// texts. Seeded, so that a failure can be replayed.
#ifndef RECOGN_TEST_RANDOM_CARDS_H
#define RECOGN_TEST_RANDOM_CARDS_H

#include <cstdlib>
#include <random>
#include <string>

#include "../cards/card_helpers.h"

namespace randomcards {

inline unsigned long envNumber(const char* name, unsigned long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoul(v, nullptr, 10) : fallback;
}

class RandomCards {
public:
    explicit RandomCards(unsigned long seed) : m_rng(seed) {}

    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(m_rng); }
    unsigned char byte() { return static_cast<unsigned char>(pick(256)); }

    // A character for a text record: often a plain one, sometimes anything
    // of the 16-bit range (a zero ends the text early).
    wchar_t character() {
        switch (pick(6)) {
        case 0: return static_cast<wchar_t>(pick(0x10000));
        case 1: return static_cast<wchar_t>(0x4e00 + pick(0x5200));  // CJK
        case 2: return L' ';
        case 3: return L'I';
        default: return static_cast<wchar_t>(L'0' + pick(10));
        }
    }

    // A text record: random characters (character 124 often a card kind, so
    // every decoder gets its share), or raw random bytes.
    testsupport::Record text() {
        if (pick(4) == 0) {
            testsupport::Record r(256);
            for (unsigned char& b : r) b = byte();
            return r;
        }
        std::wstring t(pick(2) == 0 ? 128 : pick(129), L' ');
        for (wchar_t& c : t) c = character();
        if (t.size() > 124 && pick(2) == 0) t[124] = L"IYJ"[pick(3)];
        return testsupport::rawRecord(t);
    }

    // A photo record: a decodable portrait, or random bytes the decoder refuses.
    testsupport::Record photo(cardtest::Session& s) {
        if (pick(3) == 0) return s.portrait(1 + static_cast<int>(pick(4)));
        testsupport::Record r(1024);
        for (unsigned char& b : r) b = byte();
        return r;
    }

    // Raw bytes GetTextInfo writes unterminated: up to 256, any value.
    std::string rawText() {
        std::string t(pick(257), '\0');
        for (char& c : t) c = static_cast<char>(byte());
        return t;
    }

private:
    std::mt19937 m_rng;
};

}  // namespace randomcards

#endif
