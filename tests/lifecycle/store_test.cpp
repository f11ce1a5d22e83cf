// store_test.cpp - the card-data store of a reader object reached directly:
// clearing empties all 33 fields whenever any of them holds text.
#include <gtest/gtest.h>

#include "QXIdCardImpl.h"

namespace {

std::string* storeField(QXIdCardImpl& impl, int n) {  // 0..32: resident 1..15, then foreign 1..18
    return n < kResidentFieldCount ? impl.residentField(n + 1) : impl.foreignField(n - kResidentFieldCount + 1);
}

class ClearStore : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ClearStore, OneFilledFieldIsEnoughToEmptyThemAll) {
    QXIdCardImpl impl;
    const int filled = GetParam();
    *storeField(impl, filled) = "x";
    impl.m_bForeignCard = filled >= kResidentFieldCount ? 1 : 0;

    impl.clearIdCardInfo();
    for (int n = 0; n < kResidentFieldCount + kForeignFieldCount; ++n)
        EXPECT_TRUE(storeField(impl, n)->empty()) << "field " << n << " kept its text";
    EXPECT_EQ(impl.m_bForeignCard, filled >= kResidentFieldCount ? 1 : 0) << "clearing does not change the card kind";
}

INSTANTIATE_TEST_SUITE_P(EachOfThe33Fields, ClearStore, ::testing::Range(0, kResidentFieldCount + kForeignFieldCount));

TEST(ClearStoreEmpty, LeavesRecordsAndCardTextAlone) {
    QXIdCardImpl impl;
    impl.m_strCardText = L"text";
    impl.idcardData[0] = 7;
    impl.m_strName = "n";
    impl.clearIdCardInfo();
    EXPECT_EQ(impl.m_strCardText, L"text");
    EXPECT_EQ(impl.idcardData[0], 7);
    EXPECT_TRUE(impl.m_strName.empty());
    impl.clearIdCardInfo();  // an empty store stays empty
    EXPECT_TRUE(impl.m_strName.empty());
}
