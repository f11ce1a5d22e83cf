// card_store_test.cpp - the card-data store on its own: storing gives each
// card a serial and remembers its number in its own code page, clearing
// empties the card whenever any field holds text and keeps its kind and
// photo, a new watch forgets the reported numbers only, the whole-card
// records are made once per card, and readers on other threads always get one
// whole card (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "card_store.h"

using namespace cardtext;

namespace {

// Narrow text that shows the code page it was made in: "936:text".
std::string tagged(unsigned int codePage, const std::wstring& text) {
    std::string narrow = std::to_string(codePage) + ":";
    for (wchar_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
}

std::wstring latin1(const std::string& bytes) {
    std::wstring wide;
    for (char c : bytes) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

struct Store : CardStore {
    Store() : CardStore(&tagged, &latin1) {}
};

// A card of the resident list (n 0..14) or the foreign list (15..32) with
// field n alone filled, and a photo.
Card cardWithOneField(int n) {
    Card card;
    const bool foreign = n >= kResidentFields;
    card.kind = foreign ? CardKind::Foreign : CardKind::Resident;
    card.fields.resize(foreign ? kForeignFields : kResidentFields);
    card.fields[foreign ? n - kResidentFields : n] = L"x";
    card.photo = std::make_shared<const CardPhoto>(std::vector<unsigned char>{'B', 'M'});
    return card;
}

// A whole card: every field holds `mark`, the number `number`.
Card wholeCard(CardKind kind, const std::wstring& mark, const std::wstring& number, unsigned int codePage = 936) {
    Card card;
    card.kind = kind;
    card.codePage = codePage;
    const bool foreign = isForeignKind(kind);
    card.fields.assign(foreign ? kForeignFields : kResidentFields, mark);
    card.fields[foreign ? 3 : 7] = number;
    if (!foreign) card.recordTexts.name = mark;
    else card.printedName = mark;
    return card;
}

class ClearStore : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ClearStore, OneFilledFieldIsEnoughToEmptyTheCard) {
    Store store;
    store.store(cardWithOneField(GetParam()));
    const auto before = store.current();
    ASSERT_TRUE(before && before->holdsFields());

    store.clear();
    const auto after = store.current();
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->holdsFields());
    EXPECT_EQ(after->foreign(), before->foreign()) << "clearing does not change the card's list";
    EXPECT_EQ(after->fields.size(), before->fields.size());
    EXPECT_EQ(after->photo, before->photo) << "a card taken away leaves its photo";
    EXPECT_EQ(store.reportedNumber(false), "");
    EXPECT_EQ(store.reportedNumber(true), "");
    EXPECT_FALSE(store.lastForeign());
}

INSTANTIATE_TEST_SUITE_P(EachOfThe33Fields, ClearStore, ::testing::Range(0, kResidentFields + kForeignFields));

TEST(ClearStoreEmpty, AStoreWithoutTextStaysAsItIs) {
    Store store;
    store.clear();  // an empty store stays empty
    EXPECT_FALSE(store.current());
    store.store(cardWithOneField(0));
    store.clear();
    const auto cleared = store.current();
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->holdsFields());
    store.clear();  // nothing left to take away: the same card stays
    EXPECT_EQ(store.current(), cleared);
}

TEST(StoreCard, SerialsNumbersAndTheLastForeignCard) {
    Store store;
    const auto first = store.store(wholeCard(CardKind::Resident, L"a", L"110101199003071234", 936));
    EXPECT_EQ(store.current(), first);
    EXPECT_EQ(first->serial, 1u);
    EXPECT_EQ(store.reportedNumber(false), "936:110101199003071234") << "the number in the card's own code page";
    EXPECT_EQ(store.reportedNumber(true), "");
    EXPECT_FALSE(store.lastForeign());

    const auto foreign = store.store(wholeCard(CardKind::Foreign2023, L"b", L"931036197901010014", 1252));
    EXPECT_EQ(foreign->serial, 2u);
    EXPECT_EQ(store.lastForeign(), foreign);
    EXPECT_EQ(store.reportedNumber(true), "1252:931036197901010014");
    EXPECT_EQ(store.reportedNumber(false), "936:110101199003071234") << "each list remembers its own";

    // The same card again is another card: a serial of its own.
    const auto again = store.store(wholeCard(CardKind::Resident, L"a", L"110101199003071234", 936));
    EXPECT_EQ(again->serial, 3u);
    EXPECT_NE(again, first);
    EXPECT_EQ(store.lastForeign(), foreign) << "a resident card leaves the last foreign card";

    // A new watch forgets what was reported, not the card.
    store.forgetReported();
    EXPECT_EQ(store.reportedNumber(false), "");
    EXPECT_EQ(store.reportedNumber(true), "");
    EXPECT_EQ(store.current(), again);
    EXPECT_EQ(store.lastForeign(), foreign);
}

TEST(StoreRecords, MadeOncePerCardAndGoneWithIt) {
    Store store;
    EXPECT_FALSE(store.wholeRecord(false)) << "no card, no record";
    EXPECT_FALSE(store.wholeRecord(true));

    store.store(wholeCard(CardKind::Resident, L"a", L"1"));
    const auto whole = store.wholeRecord(false);
    const auto withPhoto = store.wholeRecord(true);
    ASSERT_TRUE(whole && withPhoto);
    EXPECT_NE(whole->find("\"kind\":\"resident\""), std::string::npos);
    EXPECT_NE(withPhoto->find("\"photo\":null"), std::string::npos);
    EXPECT_EQ(store.wholeRecord(false).get(), whole.get()) << "a later call shares the text made first";
    EXPECT_EQ(store.wholeRecord(true).get(), withPhoto.get());

    store.store(wholeCard(CardKind::Foreign, L"b", L"2"));
    const auto next = store.wholeRecord(false);
    EXPECT_NE(next->find("\"kind\":\"foreign\""), std::string::npos) << "a new card, a new record";
    EXPECT_NE(whole->find("\"kind\":\"resident\""), std::string::npos) << "an answer given stays whole";

    store.clear();
    const auto cleared = store.wholeRecord(false);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(*cleared, "") << "a card taken away has no record";
}

TEST(StoreReader, Index29ShowsWhatTheLinkShowedLast) {
    Store store;
    EXPECT_EQ(store.readerStateRecord(), R"({"connection":null,"port":null,"present":false})");
    store.showReader({PortType::Com, "COM3", true});
    EXPECT_EQ(store.readerStateRecord(), R"({"connection":"com","port":"COM3","present":true})");
    store.showReader({PortType::Usb, "", false});
    EXPECT_EQ(store.readerStateRecord(), R"({"connection":"usb","port":null,"present":false})");
}

// One thread stores two cards in turn and takes them away, as the worker
// does; others read the current card, its records and the reader's state, as
// host threads do. Every answer is wholly one card (or none).
TEST(StoreThreads, EveryReaderGetsOneWholeCard) {
    Store store;
    const Card a = wholeCard(CardKind::Resident, L"a", L"110101199003071234");
    const Card b = wholeCard(CardKind::Foreign, L"b", L"931036197901010014");
    std::string records[2];
    {
        Store once;
        once.store(a);
        records[0] = *once.wholeRecord(false);
        once.store(b);
        records[1] = *once.wholeRecord(false);
    }
    const int kStores = 3000;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, seen{0};
    auto reader = [&] {
        while (!done.load()) {
            if (const auto card = store.current()) {
                const std::wstring& mark = card->field(1);
                for (const std::wstring& f : card->fields)
                    if (f != mark && f != card->field(card->foreign() ? 4 : 8)) ++torn;
            }
            if (const auto record = store.wholeRecord(false)) {
                if (!record->empty() && *record != records[0] && *record != records[1]) ++torn;
                ++seen;
            }
            (void)store.wholeRecord(true);
            (void)store.readerStateRecord();
            (void)store.reportedNumber(false);
        }
    };
    std::vector<std::thread> readers;
    readers.reserve(3);
    for (int i = 0; i < 3; ++i) readers.emplace_back(reader);
    for (int i = 0; i < kStores; ++i) {
        store.store(i % 2 ? b : a);
        if (i % 7 == 0) store.clear();
        if (i % 11 == 0) store.forgetReported();
        if (i % 13 == 0) store.showReader({PortType::Com, i % 2 ? "COM3" : "COM4", i % 2 == 0});
        (void)store.lastForeign();
    }
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(store.current()->serial, static_cast<std::uint64_t>(kStores));
}
