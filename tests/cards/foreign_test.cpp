// foreign_test.cpp - a foreigner's permanent residence card read end to end:
// the fields cut at their positions (English name split at its first comma,
// sex codes mapped, spaces removed, other blanks kept), the masked field
// lines of the log, and the card lying on the reader reported once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_helpers.h"

using namespace cardtest;
using testsupport::ForeignFields;
using testsupport::gbk;

namespace {

// Reads one foreign card with a one-shot read.
class ForeignRead : public ::testing::Test {
protected:
    // The ASSERT macros return only from this helper, not from the test that called it. After a
    // failed read the test body therefore goes on, and its field checks fail as well.
    void read(const ForeignFields& card) {
        ASSERT_TRUE(s.initialised());
        s.place(testsupport::foreignRecord(card));
        ASSERT_EQ(s.api.ReadIdCard(), 0);
    }
    // Google Test builds a new fixture for each test, so every test starts with its own session
    // and nothing read before.
    Session s;
};

TEST_F(ForeignRead, FullRecordGivesAllEighteenFields) {
    read(ForeignFields());
    const std::vector<Field> expected = {
        present("SMITH"), present("JOHN"), present(gbkMale()), present("USA110086041701"), present("USA"),
        presentW(L"\x53f2\x5bc6\x65af"), present("2021"), present("06"), present("05"), present("2031"),
        present("11"), present("20"), present("1986"), present("04"), present("17"), present("01"),
        present("1100"), present("I")};
    // The comparison is by position: 1 and 2 are the name parts, 3 the sex, 4 the number, 5 the
    // nationality, 6 the Chinese name. The dates follow as year, month and day (valid from 7 to 9,
    // valid until 10 to 12, birth 13 to 15), then version, authority code and card type.
    EXPECT_EQ(readFields(s.api, 18), expected);
    // The foreign decoder cuts the text itself; the reader's per-field texts are not asked for.
    EXPECT_EQ(s.vendorCalls("GetTextInfo"), 0);
}

// An English name and the two fields it gives.
struct NameCase {
    // Becomes the suffix of the test's name, so it must be unique within the suite and made of
    // letters, digits or underscores.
    const char* name;
    std::wstring enName;
    Field part1, part2;
};
// Google Test finds this overload through the type's namespace and prints the case's name in a
// failure instead of the struct's raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ForeignName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ForeignName, SplitsAtTheFirstComma) {
    const NameCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    ForeignFields card;
    card.enName = c.enName;
    s.place(testsupport::foreignRecord(card));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(readField(s.api, RECOGN_FOR_EN_NAME_PART1), c.part1);
    EXPECT_EQ(readField(s.api, RECOGN_FOR_EN_NAME_PART2), c.part2);
    // The joined record starts with part 1: none without it.
    const int joined = s.api.GetIdCardData(RECOGN_JOINED_RECORD, nullptr);
    // A result of -1 marks the empty field. For "JOHN SMITH" part 1 is empty, so the whole joined
    // record is refused although part 2 holds JOHNSMITH.
    if (c.part1.result == -1) {
        EXPECT_EQ(joined, -1);
    } else {
        EXPECT_GT(joined, 0);
    }
}

// The cut comes first and the spaces go from each half afterwards. A name without a comma goes
// wholly to part 2, and so does what follows a leading comma. "A,B,C" is cut at index 1, which
// leaves the second comma in "B,C". The longest case is 30 + 1 + 29 = 60 characters and must lose
// none at either end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignName,
    ::testing::Values(NameCase{"SurnameCommaGivenName", L"ZHANG,SAN", present("ZHANG"), present("SAN")},
                      NameCase{"SpacesAroundAndInside", L" VAN DER BERG , ANNA MARIA", present("VANDERBERG"),
                               present("ANNAMARIA")},
                      NameCase{"NoComma", L"JOHN SMITH", empty(), present("JOHNSMITH")},
                      NameCase{"CommaFirst", L",ALICE", empty(), present("ALICE")},
                      NameCase{"SecondCommaStaysInPart2", L"A,B,C", present("A"), present("B,C")},
                      NameCase{"SixtyCharacters", std::wstring(30, L'X') + L"," + std::wstring(29, L'Y'),
                               present(std::string(30, 'X')), present(std::string(29, 'Y'))}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// A sex code as it stands on the card and the text the host gets for it. Codes 1 and 2 have their
// own texts; an unknown one such as 0 or M gives the third text, not an error or an empty field.
struct SexCase {
    const char* name;
    std::wstring code;
    std::string text;
};
void PrintTo(const SexCase& c, std::ostream* os) { *os << c.name; }

class ForeignSex : public ::testing::TestWithParam<SexCase> {};

TEST_P(ForeignSex, CodeBecomesItsText) {
    Session s;
    ASSERT_TRUE(s.initialised());
    ForeignFields card;
    card.sex = GetParam().code;
    s.place(testsupport::foreignRecord(card));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(readField(s.api, RECOGN_FOR_SEX), present(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignSex,
                         ::testing::Values(SexCase{"One", L"1", gbkMale()}, SexCase{"Two", L"2", gbkFemale()},
                                           SexCase{"Zero", L"0", gbkOther()}, SexCase{"Letter", L"M", gbkOther()},
                                           SexCase{"Blank", L"", gbkOther()}),
                         [](const ::testing::TestParamInfo<SexCase>& info) { return std::string(info.param.name); });

// The order matters because the fields are found by position. "2020 1 1" is cut into "2020", " 1"
// and " 1", giving month 1 and day 1. With the spaces removed first it would be "202011", read as
// month 11 with no day left.
TEST_F(ForeignRead, SpacesGoFromEveryFieldAfterTheCutOtherBlanksStay) {
    ForeignFields card;
    card.number = L"USA 1100 900101";
    card.nationality = L"U A";
    card.cnName = L"\x53f2\x3000\x5bc6\x65af";  // 史　密斯: the ideographic space stays
    card.validFrom = L"2020 1 1";
    card.birth = L"1990 101";  // month " 1", day "01": cut first, then the space goes
    card.version = L" 1";
    card.authorityCode = L"1 00";
    read(card);
    EXPECT_EQ(readField(s.api, RECOGN_FOR_CARD_NUMBER), present("USA1100900101"));
    EXPECT_EQ(readField(s.api, RECOGN_FOR_NATIONALITY), present("UA"));
    // Four characters of two GBK bytes each. The second pair, a1 a1, is the ideographic space, so
    // removing spaces must not touch it.
    EXPECT_EQ(readField(s.api, RECOGN_FOR_CN_NAME), present("\xca\xb7\xa1\xa1\xc3\xdc\xcb\xb9"));
    EXPECT_EQ(readField(s.api, RECOGN_FOR_VALID_FROM_YEAR), present("2020"));
    EXPECT_EQ(readField(s.api, RECOGN_FOR_VALID_FROM_MONTH), present("1"));
    EXPECT_EQ(readField(s.api, RECOGN_FOR_VALID_FROM_DAY), present("1"));
    EXPECT_EQ(readField(s.api, RECOGN_FOR_BIRTH_MONTH), present("1"));
    EXPECT_EQ(readField(s.api, RECOGN_FOR_BIRTH_DAY), present("01"));
    EXPECT_EQ(readField(s.api, RECOGN_FOR_CARD_VERSION), present("1"));
    EXPECT_EQ(readField(s.api, RECOGN_FOR_AUTHORITY_CODE), present("100"));
}

TEST_F(ForeignRead, AllSpaceFieldsAreEmpty) {
    ForeignFields card;
    card.nationality = L"";
    card.version = L"";
    read(card);
    EXPECT_EQ(readField(s.api, RECOGN_FOR_NATIONALITY), empty());
    EXPECT_EQ(readField(s.api, RECOGN_FOR_CARD_VERSION), empty());
    // The card type keeps its default, which shows that blank fields before it do not shift the
    // positions of later ones.
    EXPECT_EQ(readField(s.api, RECOGN_FOR_CARD_TYPE), present("I"));
}

// ---- The log: eleven level-2 lines, every value masked on its own ----

TEST_F(ForeignRead, FieldLinesAreMasked) {
    // Holds the same defaults as the record read below, so the expected masks and the forbidden
    // values can be taken from it.
    const ForeignFields card;
    read(card);
    const std::string tag = kTagForeign;
    // One star stands for one character, not one byte: the three-character Chinese name takes six
    // GBK bytes but shows as three stars, like the nationality. The name's comma stays visible, so
    // SMITH,JOHN becomes five stars, a comma and four stars.
    const std::vector<LogLine> expected = {
        {kWarn, "(" + tag + ") *****,****"},     {kWarn, "(" + tag + ") *"},
        {kWarn, "(" + tag + ") " + stars(card.number)},
        {kWarn, "(" + tag + ") ***"},           {kWarn, "(" + tag + ") ***"},
        {kWarn, "(" + tag + ") ********"},      {kWarn, "(" + tag + ") ********"},
        {kWarn, "(" + tag + ") ********"},      {kWarn, "(" + tag + ") **"},
        {kWarn, "(" + tag + ") ****"},          {kWarn, "(" + tag + ") *"}};
    // Keeps the lines that begin with the tag in brackets; the 2 added to its length is for the
    // brackets. Comparing the whole list then also catches a missing, extra or reordered line.
    std::vector<LogLine> shown;
    for (const LogLine& l : s.log.lines())
        if (l.text.compare(0, tag.size() + 2, "(" + tag + ")") == 0) shown.push_back(l);
    EXPECT_EQ(shown, expected);
    // These are searched for in every line of the session's log, not just the tagged ones. The
    // name parts are listed separately so that a line showing one half of the name is caught too.
    const std::wstring values[] = {L"SMITH", L"JOHN", card.number, card.cnName, card.birth, card.validFrom};
    for (const std::wstring& v : values)
        for (const LogLine& l : s.log.lines())
            EXPECT_EQ(l.text.find(gbk(v)), std::string::npos) << "value in the clear: " << l.text;
}

// ---- A foreign card lying on the reader is reported once ----

class ForeignPolling : public ::testing::Test {
protected:
    // Each test starts with the card reported once and the worker still polling, so the next
    // report is number 2. A failed ASSERT here makes Google Test skip the test body.
    void SetUp() override {
        ASSERT_TRUE(s.initialised());
        s.place(testsupport::foreignRecord(card));
        ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
        ASSERT_TRUE(Notifications::instance().waitForCount(1));
    }
    // Lets `passes` further passes run (two reads each).
    void letPassesRun(int passes) { ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 2 * passes)); }
    // The stored and the newly read number are equal when this line is written, so both masks have
    // the same length.
    std::string sameLine() const {
        return "(" + std::string(kTagForeign) + ")  the same idcard number  m_strForiCardNumber " +
               stars(card.number) + " strCardNumber " + stars(card.number);
    }
    Session s;
    ForeignFields card;
};

TEST_F(ForeignPolling, SameCardIsSuppressedWithAMaskedLine) {
    // Taken after the first report, so a later equal size means that no pass since then has
    // converted a photo.
    const size_t photos = s.wlt().callLog().size();
    letPassesRun(3);
    EXPECT_EQ(readField(s.api, RECOGN_FOR_CARD_NUMBER), presentW(card.number));
    // Stopped before counting, so that no pass can add a report or a line between the checks.
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(Notifications::instance().count(), 1);
    EXPECT_EQ(s.wlt().callLog().size(), photos) << "a suppressed card's photo was converted again";
    // A lower bound, because the number of passes that run before the stop varies.
    EXPECT_GE(s.log.count({kInfo, sameLine()}), 2u);
    for (const LogLine& l : s.log.containing("the same idcard number")) EXPECT_EQ(l, (LogLine{kInfo, sameLine()}));
    // Nothing new was stored: the field lines were written once.
    EXPECT_EQ(s.log.count({kWarn, "(" + std::string(kTagForeign) + ") *****,****"}), 1u);
    // Stopping forgets that the card was reported; its fields stay readable.
    EXPECT_EQ(readField(s.api, RECOGN_FOR_CARD_NUMBER), presentW(card.number));
    EXPECT_EQ(readField(s.api, RECOGN_FOR_EN_NAME_PART1), present("SMITH"));
}

TEST_F(ForeignPolling, ReportedAgainAfterItWasTakenAway) {
    s.reader().removeCard();
    // The worker must have seen the empty reader before the card is laid down again. Otherwise it
    // could find the same number on its next pass and suppress it.
    ASSERT_TRUE(waitFor([&] { return s.api.GetIdCardData(RECOGN_FOR_CARD_NUMBER, nullptr) == -1; }));
    EXPECT_EQ(Notifications::instance().count(), 1);
    s.place(testsupport::foreignRecord(card));
    ASSERT_TRUE(Notifications::instance().waitForCount(2));
    EXPECT_EQ(readField(s.api, RECOGN_FOR_CARD_NUMBER), presentW(card.number));
}

// The card never leaves the reader here; stopping alone makes it new again for the next start.
TEST_F(ForeignPolling, ReportedAgainAfterStopAndStart) {
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    EXPECT_TRUE(Notifications::instance().waitForCount(2));
}

// The first card is replaced without an empty pass in between, so the differing number alone has
// to end the suppression.
TEST_F(ForeignPolling, AnotherNumberIsReported) {
    ForeignFields other;
    other.number = L"CAN110079010101";
    other.enName = L"DOE,JANE";
    s.place(testsupport::foreignRecord(other), 3);
    ASSERT_TRUE(Notifications::instance().waitForCount(2));
    EXPECT_EQ(readField(s.api, RECOGN_FOR_CARD_NUMBER), present("CAN110079010101"));
    EXPECT_EQ(readField(s.api, RECOGN_FOR_EN_NAME_PART1), present("DOE"));
}

// Suppression belongs to polling. A one-shot read returns 0 for a card whose number is already
// stored and logs no line about it.
TEST(ForeignOneShot, TwoReadsOfTheSameCardBothReadIt) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::foreignRecord());
    EXPECT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_TRUE(s.log.containing("the same idcard number").empty());
}

// A number of spaces only is empty, and equals the empty stored number.
TEST(ForeignOneShot, EmptyNumberIsNotReportedWhilePolling) {
    Session s;
    ASSERT_TRUE(s.initialised());
    ForeignFields card;
    card.number = L"";
    s.place(testsupport::foreignRecord(card));
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 6));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(Notifications::instance().count(), 0);
    EXPECT_GE(s.log.count({kInfo, "(" + std::string(kTagForeign) +
                                      ")  the same idcard number  m_strForiCardNumber  strCardNumber "}),
              1u);
    // The one-shot read does not compare numbers, so the card that polling kept back is read with
    // its other fields.
    EXPECT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(readField(s.api, RECOGN_FOR_EN_NAME_PART1), present("SMITH"));
}

}  // namespace
