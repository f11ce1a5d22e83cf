// no_card_pass_test.cpp - what a host sees after a ReadIdCard that finds no
// card (the card was taken away): like the worker's pass that finds none
// (field_access_test.cpp, CardTakenAway), it empties every field of the last
// card, for both kinds of card, while the last card's photo is still served.
#include <windows.h>

#include <gtest/gtest.h>

#include "card_helpers.h"

using namespace cardtest;

namespace {

class OneShotNoCard : public ::testing::TestWithParam<bool> {};

TEST_P(OneShotNoCard, EmptiesEveryFieldAndKeepsThePhoto) {
    const bool foreign = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(foreign ? testsupport::foreignRecord() : testsupport::residentRecord());
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    ASSERT_GT(readField(s.api, 1).result, 1);

    s.reader().removeCard();
    ASSERT_EQ(s.api.ReadIdCard(), -1);
    const int count = foreign ? 18 : 15;
    for (int index = 1; index <= count; ++index) EXPECT_EQ(readField(s.api, index), empty()) << index;
    EXPECT_EQ(readField(s.api, RECOGN_JOINED_RECORD), empty());
    const HBITMAP photo = s.api.GetIdCardPhoto();
    EXPECT_NE(photo, nullptr) << "the last card's photo is gone";
    if (photo) DeleteObject(photo);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OneShotNoCard, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Foreign" : "Resident");
                         });

}  // namespace
