// field_access_test.cpp - GetIdCardData as a host uses it: length plus one,
// the size asked with a null buffer, -1 for an empty field, 0 for an index
// that names no field, both joined records, which list is current, and the
// store emptied when the card is taken away.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "card_helpers.h"

using namespace cardtest;
using testsupport::ForeignFields;
using testsupport::gbk;
using testsupport::ResidentFields;

namespace {

const int kNoFieldIndexesResident[] = {0, -1, 16, 17, 18, 19, 21, 26, 30, 100, INT_MAX, INT_MIN};
// 21 on a foreign card is its card type (what the newer kinds add).
const int kNoFieldIndexesForeign[] = {0, -1, 19, 22, 30, 100, INT_MAX, INT_MIN};

std::string join(const std::vector<std::string>& parts) {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? ";" : "") + parts[i];
    return s;
}

TEST(FieldAccess, NothingReadYet) {
    Session s;
    ASSERT_TRUE(s.initialised());
    for (int index = 1; index <= 15; ++index) EXPECT_EQ(readField(s.api, index), empty()) << index;
    EXPECT_EQ(readField(s.api, RECOGN_JOINED_RECORD), empty());
    EXPECT_EQ(readField(s.api, RECOGN_WHOLE_CARD), empty());
    EXPECT_EQ(readField(s.api, RECOGN_WHOLE_CARD_PHOTO), empty());
    for (int index : kNoFieldIndexesResident) EXPECT_EQ(readField(s.api, index), noField()) << index;
}

TEST(FieldAccess, NullBufferGivesTheSizeAndWritesNothing) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    for (int index = 1; index <= 15; ++index)
        EXPECT_EQ(s.api.GetIdCardData(index, nullptr), readField(s.api, index).result) << index;
    EXPECT_EQ(s.api.GetIdCardData(RECOGN_JOINED_RECORD, nullptr), readField(s.api, RECOGN_JOINED_RECORD).result);
    EXPECT_EQ(s.api.GetIdCardData(RECOGN_RES_ID_NUMBER, nullptr), 19);  // 18 characters
    EXPECT_EQ(s.api.GetIdCardData(RECOGN_RES_BIRTH_YEAR, nullptr), 5);
    for (int index : kNoFieldIndexesResident) EXPECT_EQ(s.api.GetIdCardData(index, nullptr), 0) << index;
}

TEST(FieldAccess, ResidentIndexesAndJoinedRecord) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const ResidentFields card;
    s.place(testsupport::residentRecord(card));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    for (int index : kNoFieldIndexesResident) EXPECT_EQ(readField(s.api, index), noField()) << index;

    const Field joined = readField(s.api, RECOGN_JOINED_RECORD);
    std::vector<std::string> parts;
    for (const Field& f : readFields(s.api, 15)) parts.push_back(f.text);
    EXPECT_EQ(joined, present(join(parts)));
    EXPECT_EQ(std::count(joined.text.begin(), joined.text.end(), ';'), 14);
    EXPECT_EQ(joined.text, gbk(card.name) + ";" + gbk(L"\x7537") + ";" + gbk(L"\x6c49") + ";1992;03;15;" +
                               gbk(card.address) + ";" + gbk(card.number) + ";" + gbk(card.authority) +
                               ";2023;07;08;2033;09;12");
}

TEST(FieldAccess, EmptyResidentFieldKeepsItsPlaceInTheJoinedRecord) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    s.reader().setTextInfo(3, "");  // nation
    s.reader().setTextInfo(9, "2040");  // validity end without month and day
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(readField(s.api, RECOGN_RES_NATION), empty());
    const std::string joined = readField(s.api, RECOGN_JOINED_RECORD).text;
    EXPECT_NE(joined.find(gbk(L"\x7537") + ";;1992;"), std::string::npos) << joined;
    EXPECT_EQ(joined.substr(joined.size() - 7), ";2040;;");
    EXPECT_EQ(std::count(joined.begin(), joined.end(), ';'), 14);
}

TEST(FieldAccess, NoNameNoJoinedRecord) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    s.reader().setTextInfo(1, "");
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(readField(s.api, RECOGN_RES_NAME), empty());
    EXPECT_EQ(readField(s.api, RECOGN_JOINED_RECORD), empty());
    EXPECT_EQ(readField(s.api, RECOGN_RES_ID_NUMBER), present("110101199203151238"));
}

TEST(FieldAccess, ForeignIndexesAndJoinedRecord) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::foreignRecord());
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    for (int index : kNoFieldIndexesForeign) EXPECT_EQ(readField(s.api, index), noField()) << index;
    EXPECT_EQ(readField(s.api, RECOGN_FOR_CARD_VERSION), present("01"));
    EXPECT_EQ(readField(s.api, RECOGN_FOR_CARD_TYPE), present("I"));
    // Laid out like the resident record: name, sex, nationality, birth,
    // Chinese name, number, authority, validity; the name's second part last.
    EXPECT_EQ(readField(s.api, RECOGN_JOINED_RECORD),
              present("SMITH;" + gbkMale() + ";USA;1986;04;17;" + gbk(L"\x53f2\x5bc6\x65af") +
                      ";USA110086041701;1100;2021;06;05;2031;11;20;01;I;JOHN"));
}

TEST(FieldAccess, EmptyForeignFieldKeepsItsPlaceInTheJoinedRecord) {
    Session s;
    ASSERT_TRUE(s.initialised());
    ForeignFields card;
    card.nationality = L"";
    card.enName = L"SMITH,";
    s.place(testsupport::foreignRecord(card));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    const std::string joined = readField(s.api, RECOGN_JOINED_RECORD).text;
    EXPECT_EQ(joined, "SMITH;" + gbkMale() + ";;1986;04;17;" + gbk(L"\x53f2\x5bc6\x65af") +
                          ";USA110086041701;1100;2021;06;05;2031;11;20;01;I;");
    EXPECT_EQ(std::count(joined.begin(), joined.end(), ';'), 17);
}

// The list shown is the one the last card pass chose.
TEST(FieldAccess, CurrentListFollowsTheLastCardKind) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const Record resident = testsupport::residentRecord();
    const Record foreign = testsupport::foreignRecord();
    s.place(resident);
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(readField(s.api, 16), noField());
    EXPECT_EQ(readField(s.api, 1), presentW(ResidentFields().name));

    s.place(foreign, 2);
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(readField(s.api, 16), present("01"));
    EXPECT_EQ(readField(s.api, 1), present("SMITH"));
    EXPECT_EQ(readField(s.api, 4), present("USA110086041701"));

    s.place(resident);
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(readField(s.api, 16), noField());
    EXPECT_EQ(readField(s.api, 4), present("1992"));
}

// Taking the card away empties the store: every field and the joined record.
class CardTakenAway : public ::testing::TestWithParam<bool> {};

TEST_P(CardTakenAway, EveryFieldIsEmptyAfterwards) {
    const bool foreign = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(foreign ? testsupport::foreignRecord() : testsupport::residentRecord());
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    ASSERT_GT(s.api.GetIdCardData(4, nullptr), 0);

    s.reader().removeCard();
    ASSERT_TRUE(waitFor([&] { return s.api.GetIdCardData(4, nullptr) == -1; }));
    const int count = foreign ? 18 : 15;
    for (int index = 1; index <= count; ++index) EXPECT_EQ(readField(s.api, index), empty()) << index;
    EXPECT_EQ(readField(s.api, RECOGN_JOINED_RECORD), empty());
    EXPECT_EQ(readField(s.api, RECOGN_WHOLE_CARD_PHOTO), empty()) << "no card, so no card with its photo";
    // The photo of the card taken away is still there.
    HBITMAP photo = s.api.GetIdCardPhoto();
    EXPECT_NE(photo, nullptr);
    if (photo) {
        EXPECT_TRUE(Gdi::deleteBitmap(photo));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CardTakenAway, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Foreign" : "Resident");
                         });

// A card with one field alone holding text is a card too: taking it away
// empties the store. Each case: the vendor text (resident) that alone holds
// text and the index it shows under, or (0) a foreigner's card with nothing
// but its type (and the sex its blank code gives).
struct LoneField {
    const char* name;
    int textInfo;
    int index;
};
void PrintTo(const LoneField& c, std::ostream* os) { *os << c.name; }

class OneFieldAlone : public ::testing::TestWithParam<LoneField> {};

TEST_P(OneFieldAlone, IsEmptiedWhenTheCardIsTakenAway) {
    const LoneField& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    if (c.textInfo == 0) {
        std::wstring text(128, L' ');
        text[124] = L'I';
        s.place(testsupport::rawRecord(text));
    } else {
        s.place(testsupport::residentRecord());
        for (int i = 1; i <= 9; ++i) s.reader().setTextInfo(i, i == c.textInfo ? "7" : "");
    }
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    const Field lone = c.textInfo == 0 ? present("I") : present("7");
    ASSERT_EQ(readField(s.api, c.index), lone);

    s.reader().removeCard();
    EXPECT_EQ(s.api.ReadIdCard(), -1);
    const int count = c.textInfo == 0 ? 18 : 15;
    for (int index = 1; index <= count; ++index) EXPECT_EQ(readField(s.api, index), empty()) << index;
}

INSTANTIATE_TEST_SUITE_P(Cases, OneFieldAlone,
                         ::testing::Values(LoneField{"Name", 1, 1}, LoneField{"Sex", 2, 2}, LoneField{"Nation", 3, 3},
                                           LoneField{"Birth", 4, 4}, LoneField{"Address", 5, 7},
                                           LoneField{"Number", 6, 8}, LoneField{"Authority", 7, 9},
                                           LoneField{"ValidFrom", 8, 10}, LoneField{"ValidTo", 9, 13},
                                           LoneField{"ForeignCardType", 0, 18}),
                         [](const ::testing::TestParamInfo<LoneField>& info) { return std::string(info.param.name); });

// Starting to poll forgets the number alone; the pass that finds no card
// then empties the rest of the list as well.
TEST(FieldAccess, NoCardEmptiesFieldsLeftAfterTheNumberWasForgotten) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    s.reader().removeCard();
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 1));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    for (int index = 1; index <= 15; ++index) EXPECT_EQ(readField(s.api, index), empty()) << index;
    EXPECT_EQ(readField(s.api, RECOGN_JOINED_RECORD), empty());
}

}  // namespace
