// random_records_test.cpp - random card records through the real DLL: random
// text and photo records on the simulated reader and random raw GetTextInfo
// texts, each read with ReadIdCard, then every index 1..30 asked for its size
// and fetched into a buffer of exactly that size with a guard region after
// it. Nothing may crash or hang, and no fetch may write past the size its
// size query gave. Prints its figures.
//
// The ctest run reads 2,000 records; for the long run set the count:
//   RECOGN_RANDOM_RECORDS=100000 build/mingw/tests/wine_run.sh build/mingw/bin/random_records_test.exe
// RECOGN_RANDOM_SEED picks another sequence (the default is fixed, so a
// failure can be replayed).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../cards/card_helpers.h"

using namespace cardtest;

namespace {

const size_t kGuardBytes = 64;
const unsigned char kGuard = 0xA5;

unsigned long envNumber(const char* name, unsigned long fallback) {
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

    // A text record: random characters (character 124 often "I", so both
    // decoders get their share), or raw random bytes.
    testsupport::Record text() {
        if (pick(4) == 0) {
            testsupport::Record r(256);
            for (unsigned char& b : r) b = byte();
            return r;
        }
        std::wstring t(pick(2) == 0 ? 128 : pick(129), L' ');
        for (wchar_t& c : t) c = character();
        if (t.size() > 124 && pick(2) == 0) t[124] = L'I';
        return testsupport::rawRecord(t);
    }

    // A photo record: a decodable portrait, or random bytes the decoder refuses.
    testsupport::Record photo(Session& s) {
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

struct Figures {
    unsigned long records = 0, reads = 0, foreign = 0, rawTexts = 0, fetches = 0, present = 0, photos = 0;
    unsigned long overruns = 0, sizeChanges = 0, unterminated = 0;
    size_t longest = 0;
};

TEST(RandomRecords, EveryFetchStaysWithinTheSizeItsQueryGave) {
    const unsigned long count = envNumber("RECOGN_RANDOM_RECORDS", 2000);
    const unsigned long seed = envNumber("RECOGN_RANDOM_SEED", 20240611);
    Session s;
    ASSERT_TRUE(s.initialised());
    RandomCards random(seed);
    Figures f;
    std::vector<testsupport::Record> portraits;
    const auto start = std::chrono::steady_clock::now();

    for (unsigned long n = 0; n < count; ++n) {
        const testsupport::Record text = random.text();
        s.reader().placeCard(text, random.photo(s));
        for (int index = 1; index <= 9; ++index) {
            const unsigned choice = random.pick(8);
            if (choice == 0) {
                s.reader().setTextInfoRaw(index, random.rawText());
                ++f.rawTexts;
            } else if (choice == 1) {
                s.reader().setTextInfo(index, nullptr);
            }
        }
        ++f.records;
        if (s.api.ReadIdCard() == 0) ++f.reads;
        if (text.size() > 249 && text[248] == 'I' && text[249] == 0) ++f.foreign;

        for (int index = 1; index <= 30; ++index) {
            const int size = s.api.GetIdCardData(index, nullptr);
            ++f.fetches;
            if (size <= 0) continue;
            ++f.present;
            std::vector<unsigned char> buffer(static_cast<size_t>(size) + kGuardBytes, kGuard);
            const int again = s.api.GetIdCardData(index, reinterpret_cast<char*>(buffer.data()));
            if (again != size) ++f.sizeChanges;
            for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i)
                if (buffer[i] != kGuard) {
                    ++f.overruns;
                    break;
                }
            if (buffer[static_cast<size_t>(size) - 1] != 0) ++f.unterminated;
            if (static_cast<size_t>(size) > f.longest) f.longest = static_cast<size_t>(size);
        }
        if (HBITMAP photo = s.api.GetIdCardPhoto()) {
            ++f.photos;
            Gdi::deleteBitmap(photo);
        }
        s.log.forget();  // the captured log would grow without end
        if (f.overruns || f.sizeChanges || f.unterminated) break;  // the first fault is enough
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::pair<int, int> images = imageCounts();

    std::printf("random records: seed %lu\n", seed);
    std::printf("  records %lu, read and decoded %lu, foreign-kind texts %lu, raw GetTextInfo texts %lu\n", f.records,
                f.reads, f.foreign, f.rawTexts);
    std::printf("  fetches %lu (present %lu, longest %zu bytes with its zero), photos %lu\n", f.fetches, f.present,
                f.longest, f.photos);
    std::printf("  writes past the size asked %lu, size changed between query and copy %lu, unterminated %lu\n",
                f.overruns, f.sizeChanges, f.unterminated);
    std::printf("  images loaded %d, released %d; %.1f s, %.0f records/s\n", images.first, images.second, seconds,
                seconds > 0 ? f.records / seconds : 0.0);
    std::fflush(stdout);

    EXPECT_EQ(f.records, count);
    EXPECT_EQ(f.overruns, 0u);
    EXPECT_EQ(f.sizeChanges, 0u);
    EXPECT_EQ(f.unterminated, 0u);
    EXPECT_EQ(images.first, images.second);
    EXPECT_GT(f.reads, 0u);
    EXPECT_GT(f.photos, 0u);
}

}  // namespace
