// lifecycle_test.cpp - the reader object's life behind the exports: one
// object at most, refusals while there is none, init/deinit cycles, and what
// survives a DeinitIdCard (nothing of the card, "zp.wlt" only of the files).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "scenario.h"

using namespace testsupport;

namespace {

const char kUsbOk[] = "(QXIdCardImpl::Init) init idcard  ok ! usb port ";

// A card with the simulator's photo, so a read also writes the photo files.
void placeSampleCard(Scenario& s, const Record& text) {
    Record sampleText, photo;
    ASSERT_TRUE(s.reader().buildCardFile(sourcePath("sim/cards/resident.ini"), sampleText, photo));
    s.reader().placeCard(text, photo);
}

std::string field(const RecognApi& api, int index) {
    char buffer[512] = {};
    const int n = api.GetIdCardData(index, buffer);
    return n > 0 ? std::string(buffer) : std::string();
}

// Every forwarding export refuses, leaves its arguments alone and logs nothing.
void expectEveryExportRefuses(Scenario& s) {
    const RecognApi& api = s.api();
    static std::atomic<int> calls{0};
    calls = 0;
    auto callback = [](int, int) { ++calls; };
    EXPECT_EQ(api.DiscernIdCard(callback, 7), -1);
    EXPECT_EQ(api.StopIdCardDiscern(), -1);
    EXPECT_EQ(api.ReadIdCard(), -1);
    EXPECT_EQ(api.GetIdCardPhoto(), nullptr);
    char buffer[64];
    std::memset(buffer, 0x5A, sizeof buffer);
    for (int index : {0, 1, 8, 15, 18, 20, 99}) {
        EXPECT_EQ(api.GetIdCardData(index, buffer), -1) << "index " << index;
    }
    for (unsigned char c : buffer) ASSERT_EQ(c, 0x5A) << "the caller's buffer was written";
    EXPECT_EQ(api.GetIdCardData(1, nullptr), -1);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_TRUE(s.takeLog().empty());
    EXPECT_TRUE(s.reader().callLog().empty()) << "the reader was used without a reader object";
}

}  // namespace

TEST(Lifecycle, WithoutReaderObjectEveryExportRefusesSilently) {
    Scenario s;
    s.reader().setUsb(true);
    s.reader().placeCard(residentRecord(), Record(1024, 0));
    expectEveryExportRefuses(s);
}

TEST(Lifecycle, AfterFailedInitEveryExportRefusesSilently) {
    Scenario s;  // bare reader: no connection answers
    EXPECT_EQ(s.api().InitIdCard(), -1);
    s.takeLog();
    s.reader().clearCallLog();
    expectEveryExportRefuses(s);
    EXPECT_EQ(s.api().DeinitIdCard(), -1);
}

TEST(Lifecycle, DeinitWithoutReaderObjectFails) {
    Scenario s;
    EXPECT_EQ(s.api().DeinitIdCard(), -1);
    EXPECT_EQ(s.api().DeinitIdCard(), -1);
    EXPECT_TRUE(s.takeLog().empty());
}

TEST(Lifecycle, SecondInitFailsAndLeavesTheFirstObjectWorking) {
    Scenario s;
    s.reader().setUsb(true);
    ASSERT_EQ(s.api().InitIdCard(), 0);
    s.takeLog();
    s.reader().clearCallLog();

    EXPECT_EQ(s.api().InitIdCard(), -1);
    EXPECT_TRUE(s.takeLog().empty()) << "a refused InitIdCard writes no line";
    EXPECT_TRUE(s.reader().callLog().empty()) << "a refused InitIdCard does not probe the reader";

    ResidentFields holder;
    holder.number = L"11010119900101771X";
    placeSampleCard(s, residentRecord(holder));
    EXPECT_EQ(s.api().ReadIdCard(), 0);
    EXPECT_EQ(field(s.api(), RECOGN_RES_ID_NUMBER), "11010119900101771X");

    EXPECT_EQ(s.api().DeinitIdCard(), 0);
    EXPECT_EQ(s.api().DeinitIdCard(), -1);
    EXPECT_EQ(s.api().ReadIdCard(), -1);
}

TEST(Lifecycle, EachInitDetectsTheReaderAfresh) {
    Scenario s;
    s.reader().setUsb(true);
    ASSERT_EQ(s.api().InitIdCard(), 0);
    EXPECT_EQ(linesContaining(s.takeLog(), "init idcard").back().text, kUsbOk);
    ASSERT_EQ(s.api().DeinitIdCard(), 0);

    // Moved to HID: only a new initialisation finds it, by the whole probe.
    s.reader().setUsb(false);
    s.reader().setHid(true);
    s.reader().clearCallLog();
    ASSERT_EQ(s.api().InitIdCard(), 0);
    const auto lines = linesContaining(s.takeLog(), "init idcard");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (LogLine{4, "(QXIdCardImpl::Init) init idcard  ok ! hid port "}));
    EXPECT_EQ(s.reader().callLog(),
              (std::vector<std::string>{"COM_OpenPort()", "COM_SearchCOM()", "USB_OpenPort()", "HID_OpenPort()",
                                        "HID_ClosePort()"}));
    EXPECT_EQ(s.api().DeinitIdCard(), 0);
}

TEST(Lifecycle, ReaderAttachedAfterAFailedInitIsFoundByTheNextInit) {
    Scenario s;
    EXPECT_EQ(s.api().InitIdCard(), -1);
    EXPECT_EQ(s.takeLog().back(), (LogLine{2, "(QXIdCardImpl::Init) init idcard  failed"}));
    s.reader().setUsb(true);
    EXPECT_EQ(s.api().InitIdCard(), 0);
    EXPECT_EQ(s.takeLog().back(), (LogLine{4, kUsbOk}));
    EXPECT_EQ(s.api().DeinitIdCard(), 0);
}

TEST(Lifecycle, DecodedFieldsDoNotSurviveDeinit) {
    Scenario s;
    s.reader().setUsb(true);
    ASSERT_EQ(s.api().InitIdCard(), 0);
    placeSampleCard(s, residentRecord());
    ASSERT_EQ(s.api().ReadIdCard(), 0);
    ASSERT_EQ(field(s.api(), RECOGN_RES_NAME), gbk(ResidentFields().name));
    ASSERT_EQ(s.api().DeinitIdCard(), 0);

    ASSERT_EQ(s.api().InitIdCard(), 0);
    for (int index = RECOGN_RES_NAME; index <= RECOGN_RES_VALID_TO_DAY; ++index)
        EXPECT_EQ(s.api().GetIdCardData(index, nullptr), -1) << "field " << index;
    EXPECT_EQ(s.api().GetIdCardPhoto(), nullptr);
    EXPECT_EQ(s.api().DeinitIdCard(), 0);
}

// Deinit removes the holder's photo files this object made, and only those.
struct PhotoFilesCase {
    const char* name;
    bool failSecondPhoto;   // a second card whose photo step fails
    bool replacedByOthers;  // another process wrote both files after the read
    bool wltStays, bmpStays;
};
void PrintTo(const PhotoFilesCase& c, std::ostream* os) { *os << c.name; }

class DeinitPhotoFiles : public ::testing::TestWithParam<PhotoFilesCase> {};

TEST_P(DeinitPhotoFiles, OnlyItsOwnGo) {
    const PhotoFilesCase& c = GetParam();
    Scenario s;
    s.reader().setUsb(true);
    ASSERT_EQ(s.api().InitIdCard(), 0);
    placeSampleCard(s, residentRecord());
    ASSERT_EQ(s.api().ReadIdCard(), 0);
    ASSERT_TRUE(s.tempExists("zp.wlt"));
    ASSERT_TRUE(s.tempExists("zp.bmp"));
    if (c.failSecondPhoto) {
        s.wlt().setResult(1, 0);
        s.wlt().setResult(2, 0);
        ResidentFields other;
        other.number = L"110101199203150017";
        placeSampleCard(s, residentRecord(other));
        ASSERT_EQ(s.api().ReadIdCard(), 0);
    }
    if (c.replacedByOthers) {
        ASSERT_TRUE(writeFile(s.tempPath("zp.wlt"), std::string(1024, 'w')));
        ASSERT_TRUE(writeFile(s.tempPath("zp.bmp"), "BM another process's photo"));
    }
    ASSERT_EQ(s.api().DeinitIdCard(), 0);
    EXPECT_EQ(s.tempExists("zp.wlt"), c.wltStays);
    EXPECT_EQ(s.tempExists("zp.bmp"), c.bmpStays);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeinitPhotoFiles,
                         ::testing::Values(PhotoFilesCase{"Read", false, false, false, false},
                                           PhotoFilesCase{"LaterPhotoStepFailed", true, false, false, false},
                                           PhotoFilesCase{"ReplacedByAnotherProcess", false, true, true, true}),
                         [](const ::testing::TestParamInfo<PhotoFilesCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Lifecycle, DeinitWhileTheWorkerRunsStopsItFirst) {
    Scenario s;
    s.reader().setUsb(true);
    ASSERT_EQ(s.api().InitIdCard(), 0);
    placeSampleCard(s, residentRecord());

    static HANDLE cardSeen = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    static std::atomic<int> calls{0};
    ResetEvent(cardSeen);
    auto callback = [](int event, int userData) {
        if (event == RECOGN_EVENT_CARD && userData == 42) ++calls;
        SetEvent(cardSeen);
    };
    ASSERT_EQ(s.api().DiscernIdCard(callback, 42), 0);
    ASSERT_EQ(WaitForSingleObject(cardSeen, 20000), WAIT_OBJECT_0) << "the worker never reported the card";

    ASSERT_EQ(s.api().DeinitIdCard(), 0);
    // Once DeinitIdCard returned the worker is gone: the reader sees no call
    // and the host no callback any more, across several polling periods.
    const size_t callsAtDeinit = s.reader().callLog().size();
    const int notificationsAtDeinit = calls.load();
    s.reader().removeCard();
    placeSampleCard(s, residentRecord());
    Sleep(1600);
    EXPECT_EQ(s.reader().callLog().size(), callsAtDeinit);
    EXPECT_EQ(calls.load(), notificationsAtDeinit);
    EXPECT_EQ(s.api().StopIdCardDiscern(), -1);

    // And the library can start over.
    EXPECT_EQ(s.api().InitIdCard(), 0);
    EXPECT_EQ(s.api().ReadIdCard(), 0);
    EXPECT_EQ(s.api().DeinitIdCard(), 0);
}

// A card pass whose first read fails empties every field, whichever list
// holds them: here a foreigner's card, whose decoder leaves the resident
// card number (the key of the old rule) empty.
TEST(Lifecycle, CardTakenAwayEmptiesAllFieldsAlsoAfterAForeignCard) {
    Scenario s;
    s.reader().setUsb(true);
    ASSERT_EQ(s.api().InitIdCard(), 0);
    placeSampleCard(s, foreignRecord());
    ASSERT_EQ(s.api().ReadIdCard(), 0);
    ASSERT_EQ(field(s.api(), RECOGN_FOR_CARD_NUMBER), "USA110086041701");

    s.reader().removeCard();
    EXPECT_EQ(s.api().ReadIdCard(), -1);
    for (int index = RECOGN_FOR_EN_NAME_PART1; index <= RECOGN_FOR_CARD_TYPE; ++index)
        EXPECT_EQ(s.api().GetIdCardData(index, nullptr), -1) << "foreign field " << index;
    EXPECT_EQ(s.api().DeinitIdCard(), 0);
}

// Hosts that race their initialisation: of several InitIdCard at once exactly
// one succeeds, and only that one ran an initialisation (each run logs its
// temp path line), so no second reader object was made and lost.
namespace {
// One host thread of the race: waits for the start, then initialises.
struct Racer {
    HANDLE go;
    const RecognApi* api;
    int result;
    static DWORD WINAPI run(LPVOID p) {
        Racer* r = static_cast<Racer*>(p);
        WaitForSingleObject(r->go, INFINITE);
        r->result = r->api->InitIdCard();
        return 0;
    }
};
}  // namespace

TEST(Lifecycle, InitFromManyThreadsAtOnceMakesOneObject) {
    Scenario s;
    s.reader().setUsb(true);
    const RecognApi& api = s.api();
    const int kThreads = 8, kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(go, nullptr);
        std::vector<Racer> racers(kThreads, Racer{go, &api, 1});
        std::vector<HANDLE> threads;
        for (Racer& r : racers) {
            threads.push_back(CreateThread(nullptr, 0, &Racer::run, &r, 0, nullptr));
            ASSERT_NE(threads.back(), nullptr);
        }
        SetEvent(go);
        WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
        for (HANDLE t : threads) CloseHandle(t);
        CloseHandle(go);

        int successes = 0;
        for (const Racer& r : racers) {
            EXPECT_TRUE(r.result == 0 || r.result == -1) << r.result;
            successes += r.result == 0;
        }
        EXPECT_EQ(successes, 1) << "round " << round;
        const std::vector<LogLine> lines = s.takeLog();
        EXPECT_EQ(linesContaining(lines, "idcard temp path").size(), 1u) << "round " << round;
        EXPECT_EQ(linesContaining(lines, "init idcard  ok").size(), 1u) << "round " << round;
        ASSERT_EQ(api.DeinitIdCard(), 0) << "round " << round;
        ASSERT_EQ(api.DeinitIdCard(), -1) << "round " << round;
    }
}
