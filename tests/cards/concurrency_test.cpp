// concurrency_test.cpp - host threads reading the joined record and the photo
// while the worker decodes one card after another: every record a host sees
// is one whole card, every bitmap it gets can be deleted, and the image
// loads and releases balance.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "card_helpers.h"

using namespace cardtest;
using testsupport::ForeignFields;
using testsupport::ResidentFields;

namespace {

struct Card {
    Record text;
    int photo;
};

// The kinds alternate, resident then foreign, so each change of card also switches the field list.
// The second card of each kind overrides some of the helper's default fields to make its record
// differ.
std::vector<Card> distinctCards() {
    ResidentFields r1, r2;
    r2.name = L"\x674e\x56db";  // 李四
    r2.number = L"440301198807153322";
    r2.address = L"\x6df1\x5733\x5e02\x798f\x7530\x533a";  // 深圳市福田区
    r2.birth = L"19880715";
    ForeignFields f1, f2;
    f2.enName = L"DOE,JANE";
    f2.number = L"CAN110079010101";
    f2.nationality = L"CAN";
    f2.sex = L"2";
    return {{testsupport::residentRecord(r1), 1},
            {testsupport::foreignRecord(f1), 2},
            {testsupport::residentRecord(r2), 3},
            {testsupport::foreignRecord(f2), 4}};
}

// The returned length counts the terminator. Both 0 and -1 become an empty string, so callers see
// one value for "no record".
std::string joinedRecord(const testsupport::RecognApi& api) {
    char buffer[1024];
    const int n = api.GetIdCardData(RECOGN_JOINED_RECORD, buffer);
    return n > 0 ? std::string(buffer) : std::string();
}

TEST(Concurrency, HostThreadsNeverSeeAMixedRecordAndDeleteEveryBitmap) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const std::vector<Card> cards = distinctCards();

    // Each card's record as a lone one-shot read gives it.
    std::vector<std::string> expected;
    for (const Card& c : cards) {
        s.place(c.text, c.photo);
        ASSERT_EQ(s.api.ReadIdCard(), 0);
        expected.push_back(joinedRecord(s.api));
        ASSERT_FALSE(expected.back().empty());
    }
    // Equal records would collapse in the set, and a swap between those two cards would go
    // unnoticed. Both host threads search it without a lock, as nothing changes it from here on.
    const std::set<std::string> whole(expected.begin(), expected.end());
    ASSERT_EQ(whole.size(), cards.size()) << "the cards must differ";
    // The failed read empties the store, so the last card read above cannot count as a record seen
    // while polling.
    s.reader().removeCard();
    ASSERT_EQ(s.api.ReadIdCard(), -1);

    std::atomic<bool> done{false};
    std::atomic<int> records{0}, mixed{0}, badLength{0}, bitmaps{0}, undeletable{0};
    auto host = [&] {
        while (!done.load()) {
            char buffer[1024];
            // With no zero bytes left in the buffer, a missing terminator shows as a wrong length.
            // Three characters must return 4.
            std::memset(buffer, 0x5a, sizeof buffer);
            const int n = s.api.GetIdCardData(RECOGN_JOINED_RECORD, buffer);
            if (n > 0) {
                const std::string joined(buffer);
                if (static_cast<int>(joined.size()) + 1 != n) ++badLength;
                if (whole.count(joined)) ++records;
                else ++mixed;
            } else if (n != -1) {
                // -1 is the empty store between two cards; 0 would mean the index names no field.
                ++badLength;
            }
            // Each bitmap is the caller's to delete, even while the other thread fetches its own.
            if (HBITMAP photo = s.api.GetIdCardPhoto()) {
                ++bitmaps;
                if (!Gdi::deleteBitmap(photo)) ++undeletable;
            }
        }
    };

    // Inside the callback the store holds exactly the card just decoded.
    std::atomic<int> current{-1};
    std::atomic<int> wrongInCallback{0};
    Notifications::instance().setHook([&] {
        if (joinedRecord(s.api) != expected[static_cast<size_t>(current.load())]) ++wrongInCallback;
    });

    std::thread a(host), b(host);
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    int reported = 0;
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < cards.size(); ++i) {
            // Set before the card is placed, because the hook on the worker's thread uses it to
            // pick the expected record.
            current = static_cast<int>(i);
            s.place(cards[i].text, cards[i].photo);
            EXPECT_TRUE(Notifications::instance().waitForCount(++reported)) << "card " << i << " round " << round;
            s.reader().removeCard();
            // Index 4 is filled for both kinds: birth year on a resident card, number on a foreign
            // one.
            EXPECT_TRUE(waitFor([&] { return s.api.GetIdCardData(4, nullptr) == -1; })) << "not emptied";
        }
    }
    EXPECT_EQ(s.api.StopIdCardDiscern(), 0);
    // Without this the host loops never end and the joins would hang.
    done = true;
    a.join();
    b.join();

    // Two rounds of four cards make 8 callbacks; a card reported twice would give more.
    EXPECT_EQ(Notifications::instance().count(), reported);
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(badLength.load(), 0);
    EXPECT_EQ(wrongInCallback.load(), 0);
    EXPECT_GT(records.load(), 0) << "the host threads never saw a card";
    EXPECT_GT(bitmaps.load(), 0);
    EXPECT_EQ(undeletable.load(), 0);
    const std::pair<int, int> images = imageCounts();
    EXPECT_EQ(images.first, images.second) << "images loaded but not released";
}

}  // namespace
