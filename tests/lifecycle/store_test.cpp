// store_test.cpp - the card-data store of a reader object reached directly:
// clearing leaves the records and the card text alone. (That one field
// holding text is enough for a clear is checked through the exports.)
#include <gtest/gtest.h>

#include "QXIdCardImpl.h"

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
