// resident_test.cpp - a resident identity card read end to end: the fields
// as the reader reports them (GBK text, date cuts by character), the log that
// shows their shape but never their values, and the same-card suppression
// while polling with what lifts it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_helpers.h"

using namespace cardtest;
using testsupport::gbk;
using testsupport::ResidentFields;

namespace {

const std::wstring kMale = L"\x7537";  // 男
const std::wstring kHan = L"\x6c49";   // 汉

TEST(ResidentCard, FieldsAreTheReadersTextsWithTheDatesCut) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const ResidentFields card;
    s.place(testsupport::residentRecord(card));
    ASSERT_EQ(s.api.ReadIdCard(), 0);

    EXPECT_EQ(readFields(s.api, 15), residentFieldsOf(card, kMale, kHan));
    // Lengths count GBK bytes: 张三 is four bytes, the number eighteen.
    EXPECT_EQ(s.api.GetIdCardData(RECOGN_RES_NAME, nullptr), 5);
    EXPECT_EQ(s.api.GetIdCardData(RECOGN_RES_ID_NUMBER, nullptr), 19);
    EXPECT_EQ(s.api.GetIdCardData(RECOGN_RES_SEX, nullptr), 3);
}

// One field text as the reader hands it, and the fields it becomes.
struct TextCase {
    const char* name;
    int info;              // GetTextInfo index
    std::wstring text;     // what the reader writes (as GBK)
    int firstField;        // first resident field it fills
    std::vector<Field> expected;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ResidentText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ResidentText, BecomesItsFields) {
    const TextCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    s.reader().setTextInfo(c.info, gbk(c.text).c_str());
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(readField(s.api, c.firstField + static_cast<int>(i)), c.expected[i]) << "field " << c.firstField + i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResidentText,
    ::testing::Values(
        TextCase{"GbkName", 1, L"\x6b27\x9633\x5a1c\x5a1c", 1, {present("\xc5\xb7\xd1\xf4\xc4\xc8\xc4\xc8")}},
        TextCase{"GbkNation", 3, L"\x8499\x53e4", 3, {presentW(L"\x8499\x53e4")}},  // 蒙古
        TextCase{"LongAddress", 5, L"\x5e7f\x4e1c\x7701\x6df1\x5733\x5e02\x5357\x5c71\x533a\x79d1\x6280\x56ed"
                                   L"\x5357\x533a\x9ad8\x65b0\x5357\x4e03\x9053" L"18\x53f7",
                 7, {presentW(L"\x5e7f\x4e1c\x7701\x6df1\x5733\x5e02\x5357\x5c71\x533a\x79d1\x6280\x56ed"
                              L"\x5357\x533a\x9ad8\x65b0\x5357\x4e03\x9053" L"18\x53f7")}},
        TextCase{"NumberWithX", 6, L"11010119900101123X", 8, {present("11010119900101123X")}},
        TextCase{"BirthEightDigits", 4, L"19800102", 4, {present("1980"), present("01"), present("02")}},
        TextCase{"BirthSevenDigits", 4, L"1980012", 4, {present("1980"), present("01"), present("2")}},
        TextCase{"BirthFiveDigits", 4, L"19801", 4, {present("1980"), present("1"), empty()}},
        TextCase{"BirthThreeDigits", 4, L"198", 4, {present("198"), empty(), empty()}},
        TextCase{"BirthEmpty", 4, L"", 4, {empty(), empty(), empty()}},
        TextCase{"ValidFromLonger", 8, L"2020010199", 10, {present("2020"), present("01"), present("01")}},
        // Cuts count characters, not bytes: 年 and 月 are one character each.
        TextCase{"ValidFromChinese", 8, L"2020\x5e74" L"1\x6708" L"1", 10,
                 {present("2020"), presentW(L"\x5e74" L"1"), presentW(L"\x6708" L"1")}},
        TextCase{"ValidToLongTerm", 9, L"\x957f\x671f", 13, {presentW(L"\x957f\x671f"), empty(), empty()}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The reader never writes more than its 70-byte field; whatever it writes
// the decoder takes up to the zero, within its own buffer.
TEST(ResidentText, LongestTextTheReaderWritesIsTakenWhole) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    const std::string longText(300, 'A');
    for (int info = 1; info <= 9; ++info) s.reader().setTextInfo(info, longText.c_str());
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    const std::string written(69, 'A');  // the reader's 70 bytes less the zero
    EXPECT_EQ(readField(s.api, RECOGN_RES_NAME), present(written));
    EXPECT_EQ(readField(s.api, RECOGN_RES_ADDRESS), present(written));
    EXPECT_EQ(readField(s.api, RECOGN_RES_ID_NUMBER), present(written));
    EXPECT_EQ(readField(s.api, RECOGN_RES_BIRTH_DAY), present("AA"));
}

// A library that fills the whole receiving buffer without a terminator: the
// decoder takes the 256 bytes it owns and not one byte past them.
TEST(ResidentText, UnterminatedTextIsTakenUpToTheEndOfTheBuffer) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    s.reader().setTextInfoRaw(RECOGN_RES_NAME, std::string(256, 'N'));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(readField(s.api, RECOGN_RES_NAME), present(std::string(256, 'N')));
}

// ---- The log shows the shape of the card, never its data ----

TEST(ResidentLog, RawTextsAreMaskedCharacterByCharacter) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const ResidentFields card;
    s.place(testsupport::residentRecord(card));
    ASSERT_EQ(s.api.ReadIdCard(), 0);

    // The nine texts in index order, dates unsplit: 张三, 男, 汉, birth,
    // address, number, authority, validity start and end.
    const std::wstring texts[] = {card.name, kMale, kHan, card.birth, card.address,
                                  card.number, card.authority, card.validFrom, card.validTo};
    std::vector<LogLine> expected;
    for (const std::wstring& t : texts) expected.push_back(tagged(kInfo, kTagResident, stars(t)));
    std::vector<LogLine> shown;
    for (const LogLine& l : s.log.lines())
        if (l.text.compare(0, sizeof kTagResident + 1, std::string("(") + kTagResident + ")") == 0) shown.push_back(l);
    EXPECT_EQ(shown, expected);
}

TEST(ResidentLog, NoCardValueReachesTheLog) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const ResidentFields card;
    s.place(testsupport::residentRecord(card));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 4));  // suppressed passes too
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);

    const std::vector<LogLine> lines = s.log.lines();
    ASSERT_FALSE(lines.empty());
    const std::wstring values[] = {card.name, card.address, card.number, card.authority,
                                   card.birth, card.validFrom, card.validTo, L"\x5317\x4eac"};
    for (const std::wstring& v : values)
        for (const LogLine& l : lines)
            EXPECT_EQ(l.text.find(gbk(v)), std::string::npos) << "value in the clear: " << l.text;
}

// ---- The same card lying on the reader ----

TEST(SameCard, ReportedOnceWhilePollingWithAMaskedLine) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const ResidentFields card;
    s.place(testsupport::residentRecord(card));
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    const size_t photos = s.wlt().callLog().size();

    ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 6));  // three more passes, two reads each
    EXPECT_EQ(readField(s.api, RECOGN_RES_ID_NUMBER), presentW(card.number));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(Notifications::instance().count(), 1);
    EXPECT_EQ(s.wlt().callLog().size(), photos) << "a suppressed card's photo was converted again";

    const std::string same = "(" + std::string(kTagResident) + ")  the same idcard number  m_strIDNumber " +
                             stars(card.number) + " strIDNumber " + stars(card.number);
    EXPECT_GE(s.log.count({kInfo, same}), 2u);
    for (const LogLine& l : s.log.containing("the same idcard number")) EXPECT_EQ(l, (LogLine{kInfo, same}));
    // Stopping forgets that the card was reported, not the card: every field,
    // the number included, stays readable, and a new watch reports it again.
    EXPECT_EQ(readField(s.api, RECOGN_RES_ID_NUMBER), presentW(card.number));
    EXPECT_EQ(readField(s.api, RECOGN_RES_NAME), presentW(card.name));
    const std::string number(card.number.begin(), card.number.end());
    EXPECT_NE(readField(s.api, RECOGN_WHOLE_CARD).text.find("\"id_number\":\"" + number + "\""), std::string::npos);
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 7), 0);
    EXPECT_TRUE(Notifications::instance().waitForCount(2));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(readField(s.api, RECOGN_RES_ID_NUMBER), presentW(card.number));
}

TEST(SameCard, ReportedAgainAfterItWasTakenAway) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const Record text = testsupport::residentRecord();
    s.place(text);
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 7), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));

    s.reader().removeCard();
    ASSERT_TRUE(waitFor([&] { return s.api.GetIdCardData(RECOGN_RES_ID_NUMBER, nullptr) == -1; }));
    EXPECT_EQ(Notifications::instance().count(), 1);
    s.place(text);
    ASSERT_TRUE(Notifications::instance().waitForCount(2));
    EXPECT_EQ(readField(s.api, RECOGN_RES_NAME), presentW(ResidentFields().name));
}

TEST(SameCard, AnotherNumberIsReportedWithoutTakingTheFirstAway) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    ResidentFields other;
    other.name = L"\x674e\x56db";  // 李四
    other.number = L"110101198502024321";
    s.place(testsupport::residentRecord(other), 2);
    ASSERT_TRUE(Notifications::instance().waitForCount(2));
    EXPECT_EQ(readField(s.api, RECOGN_RES_ID_NUMBER), presentW(other.number));
    EXPECT_EQ(readField(s.api, RECOGN_RES_NAME), presentW(other.name));
}

TEST(SameCard, TwoOneShotReadsBothReadIt) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    EXPECT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_TRUE(s.log.containing("the same idcard number").empty());
}

TEST(SameCard, OneShotReadsTheCardThePollingReported) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(s.api.ReadIdCard(), 0);
    // And polling again reports it once more: starting forgets the number.
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    EXPECT_TRUE(Notifications::instance().waitForCount(2));
}

// An empty number equals the empty stored number: nothing to report while
// polling, but a one-shot read still reads the card.
TEST(SameCard, EmptyNumberIsNotReportedWhilePolling) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    s.reader().setTextInfo(6, "");
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 6));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(Notifications::instance().count(), 0);
    EXPECT_GE(s.log.count({kInfo, "(" + std::string(kTagResident) +
                                      ")  the same idcard number  m_strIDNumber  strIDNumber "}),
              1u);
    EXPECT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(readField(s.api, RECOGN_RES_ID_NUMBER), empty());
    EXPECT_EQ(readField(s.api, RECOGN_RES_NAME), presentW(ResidentFields().name));
}

}  // namespace
