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
#include "random_cards.h"

using namespace cardtest;

namespace {

const size_t kGuardBytes = 64;
const unsigned char kGuard = 0xA5;

struct Figures {
    unsigned long records = 0, reads = 0, foreign = 0, rawTexts = 0, fetches = 0, present = 0, photos = 0;
    unsigned long overruns = 0, sizeChanges = 0, unterminated = 0;
    size_t longest = 0;
};

TEST(RandomRecords, EveryFetchStaysWithinTheSizeItsQueryGave) {
    const unsigned long count = randomcards::envNumber("RECOGN_RANDOM_RECORDS", 2000);
    const unsigned long seed = randomcards::envNumber("RECOGN_RANDOM_SEED", 20240611);
    Session s;
    ASSERT_TRUE(s.initialised());
    randomcards::RandomCards random(seed);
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
        if (text.size() > 249 && (text[248] == 'I' || text[248] == 'Y') && text[249] == 0) ++f.foreign;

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
