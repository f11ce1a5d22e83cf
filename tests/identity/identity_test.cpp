// identity_test.cpp - never the wrong person's data: a photo that could not be
// made is no photo (never the previous holder's), two processes sharing a
// temp folder never see each other's photo, a card swapped between the two
// reads of a pass stores nothing, a suppressed card changes nothing the host
// sees, and a vendor text without its terminator leaves no earlier bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "../cards/card_helpers.h"
#include "../cli/child_process.h"
#include "folder_spellings.h"
#include "png_url.h"
#include "portrait_pixels.h"

using namespace cardtest;
using photoid::Portraits;
using photoid::residentCard;

namespace {

// The card's photo as the host sees it: which portrait, 0 for none.
int shownPortrait(const testsupport::RecognApi& api, const Portraits& portraits) {
    HBITMAP photo = api.GetIdCardPhoto();
    const int shown = photo ? portraits.portraitOf(photo) : 0;
    if (photo) {
        EXPECT_NE(shown, 0) << "a photo of no card at all";
        DeleteObject(photo);
    }
    return shown;
}

// ---- A photo that cannot be made is no photo ----

// Holds a file open without sharing, as another program might.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path)
        : m_file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr)) {
        EXPECT_NE(m_file, INVALID_HANDLE_VALUE) << path;
    }
    ~HeldOpen() {
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    }

private:
    HANDLE m_file;
};

struct PhotoFailure {
    const char* name;
    // Breaks the photo step of the next card; what it returns undoes it.
    std::function<std::function<void()>(Session&)> apply;
};
void PrintTo(const PhotoFailure& c, std::ostream* os) { *os << c.name; }

const PhotoFailure kPhotoFailures[] = {
    {"DecoderRefuses",
     [](Session& s) {
         s.wlt().setResult(1, -2);
         s.wlt().setResult(2, -2);
         return std::function<void()>([&s] { s.wlt().reset(); });
     }},
    {"DecoderClaimsSuccessWithoutWriting",
     [](Session& s) {
         s.wlt().setResult(1, 1);
         return std::function<void()>([&s] { s.wlt().reset(); });
     }},
    {"BitmapHeldOpen",
     [](Session& s) {
         auto held = std::make_shared<HeldOpen>(s.scenario().tempPath("zp.bmp"));
         return std::function<void()>([held]() mutable { held.reset(); });
     }},
    {"RecordFileHeldOpen",
     [](Session& s) {
         auto held = std::make_shared<HeldOpen>(s.scenario().tempPath("zp.wlt"));
         return std::function<void()>([held]() mutable { held.reset(); });
     }},
};

class PhotoStepFails : public ::testing::TestWithParam<PhotoFailure> {};

TEST_P(PhotoStepFails, TheNewCardHasNoPhotoUntilALaterCardsPhotoSucceeds) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const Portraits portraits(s.scenario());
    s.reader().placeCard(residentCard(1), portraits.record(1));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    ASSERT_EQ(shownPortrait(s.api, portraits), 1);

    std::function<void()> undo = GetParam().apply(s);
    s.reader().placeCard(residentCard(2), portraits.record(2));
    s.log.forget();
    EXPECT_EQ(s.api.ReadIdCard(), 0) << "the fields are right: the read succeeds";
    EXPECT_EQ(readField(s.api, RECOGN_RES_ID_NUMBER), present("110101199001010002"));
    EXPECT_EQ(s.log.containing("get idcard image failed!").size(), 1u);
    EXPECT_EQ(shownPortrait(s.api, portraits), 0) << "the previous holder's photo";
    undo();
    EXPECT_EQ(shownPortrait(s.api, portraits), 0) << "still not this card's photo";

    s.reader().placeCard(residentCard(3), portraits.record(3));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(shownPortrait(s.api, portraits), 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhotoStepFails, ::testing::ValuesIn(kPhotoFailures),
                         [](const ::testing::TestParamInfo<PhotoFailure>& info) { return std::string(info.param.name); });

TEST(PhotoStepFails, WhilePollingTheCallbackComesWithNoPhoto) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const Portraits portraits(s.scenario());
    s.reader().placeCard(residentCard(1), portraits.record(1));
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    EXPECT_EQ(shownPortrait(s.api, portraits), 1);
    s.wlt().setResult(1, -2);
    s.wlt().setResult(2, -2);
    s.reader().placeCard(residentCard(2), portraits.record(2));
    ASSERT_TRUE(Notifications::instance().waitForCount(2));
    EXPECT_EQ(readField(s.api, RECOGN_RES_ID_NUMBER), present("110101199001010002"));
    EXPECT_EQ(shownPortrait(s.api, portraits), 0);
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
}

// ---- Two processes, one temp folder ----

std::wstring childProgram() { return testsupport::programDirectory() + L"\\identity_photo_child.exe"; }

std::map<std::wstring, std::wstring> childEnvironment(const std::string& temp, int portrait, const char* mode,
                                                      int loops) {
    return {{L"RECOGN_CHILD_TEMP", testsupport::wideFromAnsi(temp)},
            {L"RECOGN_CHILD_PORTRAIT", std::to_wstring(portrait)},
            {L"RECOGN_CHILD_MODE", testsupport::wideFromUtf8(mode)},
            {L"RECOGN_CHILD_LOOPS", std::to_wstring(loops)}};
}

TEST(SharedTempFolder, TwoProcessesReadingInALoopNeverGetTheOthersPhoto) {
    Session s;  // only for a folder of its own to share
    const std::string shared = s.scenario().tempDir();
    idcardtest::ChildProcess a, b;
    const std::vector<std::wstring> args = {L"--gtest_filter=PhotoChild.*"};
    ASSERT_TRUE(a.start(childProgram(), args, testsupport::programDirectory(), childEnvironment(shared, 1, "loop", 150)));
    ASSERT_TRUE(b.start(childProgram(), args, testsupport::programDirectory(), childEnvironment(shared, 2, "loop", 150)));
    const int ra = a.wait(110000), rb = b.wait(110000);
    EXPECT_EQ(ra, 0) << a.output() << a.errors();
    EXPECT_EQ(rb, 0) << b.output() << b.errors();
    // Both served photos of their own cards, so the loop tested something.
    EXPECT_EQ(a.output().find("own=0 "), std::string::npos) << a.output();
    EXPECT_EQ(b.output().find("own=0 "), std::string::npos) << b.output();
    std::printf("card 1: %scard 2: %s", a.output().substr(a.output().find("own=")).c_str(),
                b.output().substr(b.output().find("own=")).c_str());
}

// The same folder reached by two spellings of its path (its long and short
// name, or two cases) is one folder: the two processes still keep apart.
TEST(SharedTempFolder, TwoSpellingsOfOneFolderNeverGetTheOthersPhoto) {
    Session s;
    const std::string folder = spellings::makeLongFolder(s.scenario().dir());
    ASSERT_FALSE(folder.empty());
    std::vector<std::string> missing;
    const std::vector<spellings::Spelling> others = spellings::otherSpellings(folder, missing);
    ASSERT_FALSE(others.empty()) << "no second spelling of " << folder;
    const std::vector<std::wstring> args = {L"--gtest_filter=PhotoChild.*"};
    auto bare = [](const std::string& path) { return path.substr(0, path.size() - 1); };  // TMP without its "\\"
    for (const spellings::Spelling& spelt : others) {
        idcardtest::ChildProcess a, b;
        ASSERT_TRUE(a.start(childProgram(), args, testsupport::programDirectory(),
                            childEnvironment(bare(folder), 1, "loop", 100)));
        ASSERT_TRUE(b.start(childProgram(), args, testsupport::programDirectory(),
                            childEnvironment(bare(spelt.path), 2, "loop", 100)));
        const int ra = a.wait(110000), rb = b.wait(110000);
        EXPECT_EQ(ra, 0) << spelt.kind << a.output() << a.errors();
        EXPECT_EQ(rb, 0) << spelt.kind << b.output() << b.errors();
        EXPECT_NE(a.output().find("temp=" + folder), std::string::npos) << a.output();
        EXPECT_NE(b.output().find("temp=" + spelt.path), std::string::npos) << b.output();
        // The photos of their own cards that they were served: the loops ran
        // together and still each got photos (the last to finish, at least).
        EXPECT_TRUE(a.output().find("own=0 ") == std::string::npos || b.output().find("own=0 ") == std::string::npos)
            << a.output() << b.output();
        std::printf("%s: %s", spelt.kind, b.output().substr(b.output().find("own=")).c_str());
    }
}

TEST(SharedTempFolder, DeinitRemovesOnlyThisProcesssOwnPhoto) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const Portraits portraits(s.scenario());
    const std::string shared = s.scenario().tempDir();
    const std::vector<std::wstring> args = {L"--gtest_filter=PhotoChild.*"};

    // The other process reads, then this one: its deinit must leave our photo.
    {
        idcardtest::ChildProcess other;
        ASSERT_TRUE(other.start(childProgram(), args, testsupport::programDirectory(),
                                childEnvironment(shared, 2, "hold", 0)));
        ASSERT_TRUE(other.waitForOutput("ready", 60000)) << other.output() << other.errors();
        s.reader().placeCard(residentCard(1), portraits.record(1));
        ASSERT_EQ(s.api.ReadIdCard(), 0);
        other.closeInput();
        ASSERT_EQ(other.wait(60000), 0) << other.output() << other.errors();
        EXPECT_TRUE(s.scenario().tempExists("zp.bmp"));
        EXPECT_EQ(shownPortrait(s.api, portraits), 1);
    }
    // This one reads, then the other, whose deinit removes its own photo:
    // ours is gone from the folder, and nothing else is served in its place.
    {
        idcardtest::ChildProcess other;
        ASSERT_TRUE(other.start(childProgram(), args, testsupport::programDirectory(),
                                childEnvironment(shared, 2, "hold", 0)));
        ASSERT_TRUE(other.waitForOutput("ready", 60000)) << other.output() << other.errors();
        EXPECT_EQ(shownPortrait(s.api, portraits), 0) << "the other process's photo";
        other.closeInput();
        ASSERT_EQ(other.wait(60000), 0) << other.output() << other.errors();
        EXPECT_FALSE(s.scenario().tempExists("zp.bmp"));
        EXPECT_EQ(shownPortrait(s.api, portraits), 0);
    }
}

// ---- A card swapped between the two reads of a pass ----

struct SwapCase {
    const char* name;
    Record first, second;
    int firstPortrait = 1, secondPortrait = 2;
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class SwappedMidPass : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwappedMidPass, ThePassStoresAndReportsNothing) {
    const SwapCase& c = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    const Portraits portraits(s.scenario());
    // A card read before, whose record and photo must stay.
    s.reader().placeCard(residentCard(3), portraits.record(3));
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    const Field before = readField(s.api, RECOGN_JOINED_RECORD);
    const Field wholeBefore = readField(s.api, RECOGN_WHOLE_CARD);

    s.reader().placeCard(c.first, portraits.record(c.firstPortrait));
    s.reader().swapCardAfterFirstRead(c.second, portraits.record(c.secondPortrait));
    s.log.forget();
    EXPECT_EQ(s.api.ReadIdCard(), -1);
    EXPECT_EQ(readField(s.api, RECOGN_JOINED_RECORD), before);
    EXPECT_EQ(readField(s.api, RECOGN_WHOLE_CARD), wholeBefore);
    EXPECT_EQ(shownPortrait(s.api, portraits), 3);
    EXPECT_EQ(s.log.count(tagged(kWarn, kTagPass, "card changed between the two reads")), 1u);

    // The next pass reads the card now on the reader, whole.
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(shownPortrait(s.api, portraits), c.secondPortrait);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwappedMidPass,
    ::testing::Values(SwapCase{"ResidentThenForeign", residentCard(1), testsupport::foreignRecord()},
                      SwapCase{"ForeignThenResident", testsupport::foreignRecord(), residentCard(1)},
                      SwapCase{"ResidentThenResident", residentCard(1), residentCard(2)},
                      // One of the two records alone differs: still two cards.
                      SwapCase{"TextRecordOnly", residentCard(1), residentCard(2), 1, 1},
                      SwapCase{"PhotoRecordOnly", residentCard(1), residentCard(1), 1, 2}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

TEST(SwappedMidPass, WhilePollingNoCallbackComesForTheMixedPass) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const Portraits portraits(s.scenario());
    s.reader().placeCard(residentCard(1), portraits.record(1));
    s.reader().swapCardAfterFirstRead(testsupport::foreignRecord(), portraits.record(2));
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    // The first pass is mixed; the second reads the foreign card whole.
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(Notifications::instance().count(), 1);
    EXPECT_EQ(readField(s.api, RECOGN_CARD_TYPE), present("I"));
    EXPECT_EQ(shownPortrait(s.api, portraits), 2);
    EXPECT_EQ(s.log.count(tagged(kWarn, kTagPass, "card changed between the two reads")), 1u);
}

// ---- A card suppressed as already reported changes nothing ----

TEST(SuppressedCard, ResidentForeignResidentKeepsTheForeignCardsRecordAndPhoto) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const Portraits portraits(s.scenario());
    s.reader().placeCard(residentCard(1), portraits.record(1));
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    s.reader().placeCard(testsupport::foreignRecord(), portraits.record(2));
    ASSERT_TRUE(Notifications::instance().waitForCount(2));
    const Field foreignRecord = readField(s.api, RECOGN_JOINED_RECORD);

    // The first card again, with no empty pass between: the same number as
    // reported before, so it is suppressed and the host keeps seeing F.
    s.reader().placeCard(residentCard(1), portraits.record(1));
    ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 8));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(readField(s.api, RECOGN_JOINED_RECORD), foreignRecord);
        EXPECT_EQ(readField(s.api, RECOGN_CARD_TYPE), present("I"));
    }
    EXPECT_EQ(shownPortrait(s.api, portraits), 2);
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(Notifications::instance().count(), 2);
}

// ---- The whole card with its photo while cards change ----

// The text of a JSON string member, "" when there is none.
std::string member(const std::string& json, const std::string& key) {
    const std::string open = "\"" + key + "\":\"";
    const size_t at = json.find(open);
    if (at == std::string::npos) return std::string();
    const size_t start = at + open.size();
    return json.substr(start, json.find('"', start) - start);
}

TEST(CardWithPhoto, HostThreadsNeverSeeAnotherCardsPhotoWhileTheWorkerChangesCards) {
    Session s;
    ASSERT_TRUE(s.initialised());
    const Portraits portraits(s.scenario());
    s.reader().placeCard(residentCard(1), portraits.record(1));
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, mixed{0}, noPhoto{0}, photos{0};
    auto host = [&] {
        while (!done) {
            const Field f = readField(s.api, RECOGN_WHOLE_CARD_PHOTO);
            const std::string number = member(f.text, "id_number");
            bmpfixture::Pixels png;
            const int shown = testsupport::pngUrlPixels(member(f.text, "photo"), png) ? portraits.portraitOf(png) : 0;
            if (number.empty() || shown != number.back() - '0') ++mixed;
            ++reads;
            // Every card here has a photo: the photo is never missing.
            HBITMAP photo = s.api.GetIdCardPhoto();
            if (!photo) ++noPhoto;
            else {
                ++photos;
                DeleteObject(photo);
            }
        }
    };
    std::thread a(host), b(host);
    for (int i = 0; i < 12; ++i) {
        Sleep(350);
        const int variant = 1 + (i + 1) % 4;
        s.reader().placeCard(residentCard(variant), portraits.record(variant));
    }
    done = true;
    a.join();
    b.join();
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(mixed.load(), 0) << "of " << reads.load() << " reads, fields and photo of two cards";
    EXPECT_EQ(noPhoto.load(), 0) << "of " << photos.load() + noPhoto.load() << " photo calls";
    EXPECT_GE(Notifications::instance().count(), 5) << "the cards changed under the readers";
    std::printf("%d reads of the card with its photo, %d photos, %d cards\n", reads.load(), photos.load(),
                Notifications::instance().count());
}

// ---- A vendor text without its terminator ----

TEST(UnterminatedText, LeavesNoBytesOfAnEarlierField) {
    Session s;
    ASSERT_TRUE(s.initialised());
    s.place(testsupport::residentRecord());
    // Each text exactly as written, with no zero after it: the number first
    // (it is asked for first), then a one-letter name over its bytes.
    s.reader().setTextInfoRaw(6, "110101198001011111");  // GetTextInfo 6: the number
    s.reader().setTextInfoRaw(1, "X");
    s.reader().setTextInfoRaw(2, "M");
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    EXPECT_EQ(readField(s.api, RECOGN_RES_NAME), present("X"));
    EXPECT_EQ(readField(s.api, RECOGN_RES_SEX), present("M"));
    EXPECT_EQ(readField(s.api, RECOGN_RES_ID_NUMBER), present("110101198001011111"));

    // The number compared for the same-card test is the one stored.
    ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
    ASSERT_TRUE(Notifications::instance().waitForCount(1));
    ASSERT_TRUE(s.waitForVendorCalls("USB_ReadCard", 6));
    ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
    EXPECT_EQ(Notifications::instance().count(), 1);
}

}  // namespace
