// card_dump.cpp - the other process of the differential test: reads random
// cards through the recogn.dll its scenario was given (RECOGN_SCENARIO_RECOGN)
// and writes, for every read, the result and the exact bytes of indexes 1 to
// 26 to RECOGN_DIFF_OUT. Run by differential_test, once for each build.
//   RECOGN_DIFF_OUT     the file to write
//   RECOGN_DIFF_COUNT   reads to make
//   RECOGN_DIFF_LAST    the last index written (default 26; 29 for two builds
//                       that both have the whole-card records and index 29)
//   RECOGN_DIFF_SEED    the random sequence
//   RECOGN_DIFF_LOCALE  the thread's locale: 0 Chinese (code page 936),
//                       1 English (1252), 2 Japanese (932)
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../random/random_cards.h"

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The code pages a host thread may run in: the system's, Western, Japanese.
const LCID kLocales[] = {
    MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT),
    MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT),
    MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN), SORT_DEFAULT),
};

std::string hex(const char* bytes, int size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace

TEST(CardDump, IndexesOneToTwentySixOfRandomCards) {
    const std::string out = env("RECOGN_DIFF_OUT");
    if (out.empty()) GTEST_SKIP() << "run by differential_test only";
    const unsigned long count = randomcards::envNumber("RECOGN_DIFF_COUNT", 1000);
    randomcards::RandomCards random(randomcards::envNumber("RECOGN_DIFF_SEED", 1));

    cardtest::Session s;
    ASSERT_TRUE(s.initialised());
    std::FILE* file = std::fopen(out.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const int last = static_cast<int>(randomcards::envNumber("RECOGN_DIFF_LAST", 26));
    const unsigned long locale = randomcards::envNumber("RECOGN_DIFF_LOCALE", 0);
    ASSERT_LT(locale, 3u);
    ASSERT_TRUE(SetThreadLocale(kLocales[locale]));
    for (unsigned long n = 0; n < count; ++n) {
        // Now and then the card is taken away (the store is emptied), else a
        // random card and random vendor texts.
        if (random.pick(10) == 0) {
            s.reader().removeCard();
        } else {
            s.reader().placeCard(random.text(), random.photo(s));
            for (int index = 1; index <= 9; ++index) {
                const unsigned choice = random.pick(6);
                if (choice == 0) s.reader().setTextInfoRaw(index, random.rawText());
                else if (choice == 1) s.reader().setTextInfo(index, nullptr);
            }
        }
        std::string line = std::to_string(n) + " read=" + std::to_string(s.api.ReadIdCard());
        for (int index = 1; index <= last; ++index) {
            const int size = s.api.GetIdCardData(index, nullptr);
            line += " " + std::to_string(index) + ":" + std::to_string(size);
            if (size <= 0) continue;
            std::string buffer(static_cast<size_t>(size), '\xa5');
            const int again = s.api.GetIdCardData(index, &buffer[0]);
            line += ":" + (again == size ? hex(buffer.data(), size) : std::string("size-changed"));
        }
        line += "\n";
        std::fwrite(line.data(), 1, line.size(), file);
        s.log.forget();
    }
    std::fclose(file);
}
