// store_test.cpp - the card-data store of a reader object reached directly:
// clearing empties the card whenever any of its fields holds text, keeps its
// kind and photo, and forgets the cards already reported.
#include <gtest/gtest.h>

#include "QXIdCardImpl.h"

namespace {

// A card of the resident list (n 0..14) or the foreign list (15..32) with
// field n alone filled.
cardtext::Card cardWithOneField(int n) {
    cardtext::Card card;
    const bool foreign = n >= kResidentFieldCount;
    card.kind = foreign ? cardtext::CardKind::Foreign : cardtext::CardKind::Resident;
    card.fields.resize(foreign ? kForeignFieldCount : kResidentFieldCount);
    card.fields[foreign ? n - kResidentFieldCount : n] = L"x";
    card.photo = std::make_shared<const cardtext::CardPhoto>(std::vector<unsigned char>{'B', 'M'});
    return card;
}

class ClearStore : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ClearStore, OneFilledFieldIsEnoughToEmptyTheCard) {
    QXIdCardImpl impl;
    impl.storeCard(cardWithOneField(GetParam()));
    const auto before = impl.currentCard();
    ASSERT_TRUE(before && before->holdsFields());

    impl.clearIdCardInfo();
    const auto after = impl.currentCard();
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->holdsFields());
    EXPECT_EQ(after->foreign(), before->foreign()) << "clearing does not change the card kind";
    EXPECT_EQ(after->fields.size(), before->fields.size());
    EXPECT_EQ(after->photo, before->photo) << "a card taken away leaves its photo";
    EXPECT_TRUE(impl.m_reported.residentNumber.empty() && impl.m_reported.foreignNumber.empty());
    EXPECT_FALSE(impl.m_lastForeignCard);
}

INSTANTIATE_TEST_SUITE_P(EachOfThe33Fields, ClearStore, ::testing::Range(0, kResidentFieldCount + kForeignFieldCount));

TEST(ClearStoreEmpty, LeavesRecordsAndCardTextAlone) {
    QXIdCardImpl impl;
    impl.m_strCardText = L"text";
    impl.idcardData[0] = 7;
    impl.clearIdCardInfo();  // an empty store stays empty
    EXPECT_FALSE(impl.currentCard());
    impl.storeCard(cardWithOneField(0));
    impl.clearIdCardInfo();
    EXPECT_EQ(impl.m_strCardText, L"text");
    EXPECT_EQ(impl.idcardData[0], 7);
    EXPECT_FALSE(impl.currentCard()->holdsFields());
}

TEST(StoreCard, EachCardGetsItsOwnSerial) {
    QXIdCardImpl impl;
    impl.storeCard(cardWithOneField(7));
    const auto first = impl.currentCard();
    impl.storeCard(cardWithOneField(7));
    EXPECT_NE(impl.currentCard()->serial, first->serial);
    EXPECT_EQ(impl.m_reported.residentNumber, "x") << "the number (field 8) is remembered as reported";
}
