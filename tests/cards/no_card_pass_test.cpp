// no_card_pass_test.cpp - what a host sees after a card pass that finds no
// card (the card was taken away): every field of the last card reads as
// empty, for both kinds of card and both ways of reading, while the last
// card's photo is still served.
#include <windows.h>

#include <gtest/gtest.h>

#include "card_helpers.h"

using namespace cardtest;

namespace {

struct PassCase {
    const char* name;
    bool foreign;
    bool worker;  // the pass is the polling worker's, not ReadIdCard's
};

class NoCardPass : public ::testing::TestWithParam<PassCase> {};

TEST_P(NoCardPass, EmptiesEveryFieldAndKeepsThePhoto) {
    const PassCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(c.foreign ? testsupport::foreignRecord() : testsupport::residentRecord());
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    const int fieldCount = c.foreign ? 18 : 15;
    ASSERT_GT(readField(s.api, 1).result, 1);

    s.reader().removeCard();
    if (c.worker) {
        ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
        ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 1));
        ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    } else {
        ASSERT_EQ(s.api.ReadIdCard(), -1);
    }

    for (int index = 1; index <= fieldCount; ++index) EXPECT_EQ(readField(s.api, index), empty()) << index;
    EXPECT_EQ(readField(s.api, RECOGN_JOINED_RECORD), empty());
    const HBITMAP photo = s.api.GetIdCardPhoto();
    EXPECT_NE(photo, nullptr) << "the last card's photo is gone";
    if (photo) DeleteObject(photo);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoCardPass,
                         ::testing::Values(PassCase{"ResidentOneShot", false, false},
                                           PassCase{"ResidentWorker", false, true},
                                           PassCase{"ForeignOneShot", true, false},
                                           PassCase{"ForeignWorker", true, true}),
                         [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

}  // namespace
