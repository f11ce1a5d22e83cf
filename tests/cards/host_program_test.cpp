// host_program_test.cpp - the library used as a host program uses it: start
// polling, lay the sample resident card and then the sample foreign card on
// the simulated reader, and read every field and the photo of each inside
// the callback. Each card is reported exactly once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_helpers.h"

using namespace cardtest;
using testsupport::gbk;

namespace {

// What the host keeps of one callback.
struct Reading {
    // The value given to DiscernIdCard, which has to come back unchanged in each callback.
    int userData = 0;
    std::vector<Field> fields;  // indexes 1 to 18
    Field joined{0, ""};
    // Stays 0 by 0 when the callback gets no photo, which then fails the size check.
    std::pair<int, int> photoSize{0, 0};
    bool photoDeleted = false;
};

TEST(HostProgram, ReadsTheSampleResidentCardThenTheSampleForeignCard) {
    Session s;
    ASSERT_TRUE(s.initialised());
    std::vector<Reading> readings;
    std::mutex m;
    // Set before polling starts so that the first card cannot be missed. It captures the test's
    // locals by reference, so polling has to end before they go out of scope.
    Notifications::instance().setHook([&] {
        Reading r;
        // Relies on the call being recorded before the hook runs, so the last entry is the
        // callback under way.
        r.userData = Notifications::instance().calls().back().userData;
        r.fields = readFields(s.api, 18);
        r.joined = readField(s.api, RECOGN_JOINED_RECORD);
        // The host owns the bitmap it gets and must delete it; the size is read first, while the
        // handle is still valid.
        if (HBITMAP photo = s.api.GetIdCardPhoto()) {
            r.photoSize = Gdi::size(photo);
            r.photoDeleted = Gdi::deleteBitmap(photo);
        }
        // The lock covers only the shared list; the reads above work on a local Reading.
        std::lock_guard<std::mutex> lock(m);
        readings.push_back(r);
    });
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 1234), 0);

    ASSERT_EQ(s.reader().loadCardFile(testsupport::sourcePath("sim/cards/resident.ini")), 0);
    // Waiting here keeps the resident card on the reader until it is reported; the foreign card
    // then replaces it directly.
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    ASSERT_EQ(s.reader().loadCardFile(testsupport::sourcePath("sim/cards/foreign.ini")), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(2));
    // Gives the worker time to report the foreign card a second time, which the count of readings
    // would show.
    ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 6));  // three more passes
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);

    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(readings.size(), 2u) << "each card once";

    const Reading& resident = readings[0];
    EXPECT_EQ(resident.userData, 1234);
    // A resident card has 15 fields, so indexes 16 to 18 must answer that there is no such field,
    // which differs from an empty one.
    const std::vector<Field> residentFields = {
        presentW(L"林晓燕"), presentW(L"女"), presentW(L"汉"), present("1988"), present("06"), present("14"),
        presentW(L"浙江省杭州市西湖区文三路梧桐巷12号3单元502室"), present("330106198806140026"),
        presentW(L"杭州市公安局西湖分局"), present("2016"), present("05"), present("20"), present("2036"),
        present("07"), present("23"), noField(), noField(), noField()};
    EXPECT_EQ(resident.fields, residentFields);
    std::string joined;
    // Joins the 15 fields in index order, with a semicolon before each but the first.
    for (int i = 0; i < 15; ++i) joined += (i ? ";" : "") + residentFields[i].text;
    EXPECT_EQ(resident.joined, present(joined));
    EXPECT_EQ(resident.photoSize, std::make_pair(102, 126));
    EXPECT_TRUE(resident.photoDeleted);

    const Reading& foreign = readings[1];
    EXPECT_EQ(foreign.userData, 1234);
    const std::vector<Field> foreignFields = {
        present("HOLLOWAY"), present("MARGARETANNE"), presentW(L"女"), present("CAN110083052801"), present("CAN"),
        presentW(L"霍洛维"), present("2019"), present("03"), present("01"), present("2029"), present("04"),
        present("16"), present("1983"), present("05"), present("28"), present("01"), present("1100"), present("I")};
    EXPECT_EQ(foreign.fields, foreignFields);
    // The foreign record does not follow the index order, so it is written out: 1, 3, 5, 13 to 15,
    // 6, 4, 17, 7 to 12, 16, 18 and finally 2, the second name part.
    EXPECT_EQ(foreign.joined, present("HOLLOWAY;" + gbk(L"女") + ";CAN;1983;05;28;" + gbk(L"霍洛维") +
                                      ";CAN110083052801;1100;2019;03;01;2029;04;16;01;I;MARGARETANNE"));
    EXPECT_EQ(foreign.photoSize, std::make_pair(102, 126));
    EXPECT_TRUE(foreign.photoDeleted);

    // No card value in the log, only the shapes.
    for (const LogLine& l : s.log.lines()) {
        EXPECT_EQ(l.text.find("330106198806140026"), std::string::npos) << l.text;
        EXPECT_EQ(l.text.find(gbk(L"林晓燕")), std::string::npos) << l.text;
        EXPECT_EQ(l.text.find("HOLLOWAY"), std::string::npos) << l.text;
        EXPECT_EQ(l.text.find("CAN110083052801"), std::string::npos) << l.text;
    }
}

}  // namespace
