// identity_test.cpp - never the wrong person's data: a photo that could not be
// made is no photo (never the previous holder's), two processes sharing a
// temp folder never see each other's photo, a card swapped between the two
// reads of a pass stores nothing, a suppressed card changes nothing the host
// sees, and a vendor text without its terminator leaves no earlier bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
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

// ---- The folder changed between the starts of the processes ----

// What a child printed at its end: "own=A other=B none=C".
struct ChildTally {
    int own = -1, other = -1, none = -1;
};
ChildTally tallyOf(const std::string& output) {
    ChildTally t;
    const size_t at = output.rfind("own=");
    if (at != std::string::npos) std::sscanf(output.c_str() + at, "own=%d other=%d none=%d", &t.own, &t.other, &t.none);
    return t;
}

std::string withoutSlash(const std::string& path) { return path.substr(0, path.size() - 1); }

// What happens to the shared folder just before a process starts.
enum class Before {
    Nothing,
    Missing,             // the first only: it starts without the folder, made once it has started
    DeletedAndMadeAnew,  // as another folder, with another file index
    RenamedOver,         // the folder renamed away, another renamed into its place
};

struct Starts {
    const char* name;
    std::vector<Before> before;  // one per process, in the order they start
};
void PrintTo(const Starts& c, std::ostream* os) { *os << c.name; }

void change(Before what, const std::string& folder, const std::string& spare) {
    const unsigned long long index = spellings::folderIndex(folder);
    if (what == Before::DeletedAndMadeAnew) {
        ASSERT_TRUE(spellings::remakeFolder(folder, spare)) << folder;
    } else if (what == Before::RenamedOver) {
        ASSERT_TRUE(CreateDirectoryA(spare.c_str(), nullptr));
        ASSERT_TRUE(MoveFileA(folder.c_str(), (spare + " old").c_str()));
        ASSERT_TRUE(MoveFileA(spare.c_str(), folder.c_str()));
    } else {
        return;
    }
    ASSERT_NE(spellings::folderIndex(folder), index) << "still the same folder";
}

class FolderChangedBetweenStarts : public ::testing::TestWithParam<Starts> {};

// Each process is initialised with the folder as it is then, and all read in
// a loop together afterwards: their photo steps take one lock, so none ever
// gets another's photo.
TEST_P(FolderChangedBetweenStarts, NoProcessGetsAnothersPhoto) {
    Session s;  // only for a folder of its own to share
    const std::string folder = withoutSlash(s.scenario().tempDir());
    const std::vector<std::wstring> args = {L"--gtest_filter=PhotoChild.*"};
    const std::vector<Before>& before = GetParam().before;
    std::vector<std::unique_ptr<idcardtest::ChildProcess>> children;
    for (size_t i = 0; i < before.size(); ++i) {
        change(before[i], folder, s.scenario().dir() + "\\spare" + std::to_string(i));
        std::map<std::wstring, std::wstring> environment =
            childEnvironment(folder, static_cast<int>(i) + 1, "loop", 150);
        environment[L"RECOGN_CHILD_GATE"] = L"1";
        if (before[i] == Before::Missing) environment[L"RECOGN_CHILD_NO_TEMP"] = L"1";
        children.emplace_back(new idcardtest::ChildProcess());
        idcardtest::ChildProcess& child = *children.back();
        ASSERT_TRUE(child.start(childProgram(), args, testsupport::programDirectory(), environment));
        ASSERT_TRUE(child.waitForOutput("ready", 60000)) << child.output() << child.errors();
        if (before[i] == Before::Missing) {
            ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        }
    }
    for (auto& child : children) child->closeInput();
    int served = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        idcardtest::ChildProcess& child = *children[i];
        EXPECT_EQ(child.wait(110000), 0) << "process " << i + 1 << ": " << child.output() << child.errors();
        const ChildTally t = tallyOf(child.output());
        EXPECT_EQ(t.other, 0) << "process " << i + 1 << " got another card's photo";
        served += t.own;
        std::printf("process %zu: own=%d other=%d none=%d\n", i + 1, t.own, t.other, t.none);
    }
    EXPECT_GT(served, 0) << "no photo at all: the loops tested nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderChangedBetweenStarts,
    ::testing::Values(Starts{"MadeLateTwoProcesses", {Before::Missing, Before::Nothing}},
                      Starts{"DeletedAndMadeAnewTwoProcesses", {Before::Nothing, Before::DeletedAndMadeAnew}},
                      Starts{"RenamedOverTwoProcesses", {Before::Nothing, Before::RenamedOver}},
                      Starts{"MadeLateThenReplacedThreeProcesses",
                             {Before::Missing, Before::DeletedAndMadeAnew, Before::RenamedOver}},
                      Starts{"TwoThenRenamedOverThreeProcesses",
                             {Before::Nothing, Before::Nothing, Before::RenamedOver}}),
    [](const ::testing::TestParamInfo<Starts>& info) { return std::string(info.param.name); });

// Two processes only fetch their photo, as fast as they can, while a third
// reads card after card in the same folder: their loads never keep the file
// open under its photo step, so every card it reads has its photo.
TEST(SharedTempFolder, ThreeProcessesLoadsNeverCostAnotherProcessItsPhoto) {
    Session s;
    const std::string folder = withoutSlash(s.scenario().tempDir());
    const std::vector<std::wstring> args = {L"--gtest_filter=PhotoChild.*"};
    idcardtest::ChildProcess loaders[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(loaders[i].start(childProgram(), args, testsupport::programDirectory(),
                                     childEnvironment(folder, 2 + i, "load", 0)));
        ASSERT_TRUE(loaders[i].waitForOutput("ready", 60000)) << loaders[i].output() << loaders[i].errors();
    }
    idcardtest::ChildProcess reader;
    ASSERT_TRUE(reader.start(childProgram(), args, testsupport::programDirectory(),
                             childEnvironment(folder, 1, "loop", 300)));
    EXPECT_EQ(reader.wait(110000), 0) << reader.output() << reader.errors();
    for (idcardtest::ChildProcess& loader : loaders) loader.closeInput();
    const ChildTally read = tallyOf(reader.output());
    EXPECT_EQ(read.own, 300) << "cards read without their photo: " << reader.output();
    EXPECT_EQ(read.none, 0);
    for (idcardtest::ChildProcess& loader : loaders) {
        EXPECT_EQ(loader.wait(60000), 0) << loader.output() << loader.errors();
        const ChildTally loaded = tallyOf(loader.output());
        EXPECT_EQ(loaded.other, 0);
        EXPECT_GT(loaded.own + loaded.none, 0) << "the loader never loaded";
        std::printf("loader: own=%d other=%d none=%d\n", loaded.own, loaded.other, loaded.none);
    }
}

// ---- DeinitIdCard while another process holds the photo lock ----

// Milliseconds `call` took, and its result.
template <typename Call>
std::pair<int, double> timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    const int result = call();
    return {result, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()};
}

// The guide's bound for DeinitIdCard.
const double kDeinitBoundMs = 5000;

class DeinitWhileLockHeld : public ::testing::TestWithParam<bool> {};

// Another process holds the lock (its decoder hangs in its photo step):
// DeinitIdCard keeps its bound, and removes the files this process made;
// a worker waiting for the lock in its own photo step gives up at the stop.
TEST_P(DeinitWhileLockHeld, KeepsItsBoundAndRemovesItsOwnFiles) {
    const bool polling = GetParam();
    Session s;
    ASSERT_TRUE(s.initialised());
    const Portraits portraits(s.scenario());
    s.reader().placeCard(residentCard(1), portraits.record(1));
    if (!polling) {
        ASSERT_EQ(s.api.ReadIdCard(), 0);
        ASSERT_TRUE(s.scenario().tempExists("zp.wlt"));
        ASSERT_TRUE(s.scenario().tempExists("zp.bmp"));
    }
    idcardtest::ChildProcess holder;
    ASSERT_TRUE(holder.start(childProgram(), {L"--gtest_filter=PhotoChild.*"}, testsupport::programDirectory(),
                             childEnvironment(withoutSlash(s.scenario().tempDir()), 2, "lock", 0)));
    ASSERT_TRUE(holder.waitForOutput("ready", 60000)) << holder.output() << holder.errors();
    if (polling) {
        // The worker reads the card and comes to its photo step, where it waits.
        ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 0), 0);
        ASSERT_TRUE(waitFor([&] { return s.vendorCalls("GetTextInfo") >= 10; }));
        Sleep(200);
    }
    const auto deinit = timed([&] { return s.api.DeinitIdCard(); });
    EXPECT_EQ(deinit.first, 0);
    EXPECT_LT(deinit.second, kDeinitBoundMs);
    EXPECT_FALSE(s.scenario().tempExists("zp.bmp"));
    EXPECT_FALSE(s.scenario().tempExists("zp.wlt"));
    if (polling) {
        EXPECT_EQ(Notifications::instance().count(), 1) << "the card is reported, without its photo";
        EXPECT_EQ(s.log.containing("photo folder busy").size(), 1u);
    }
    holder.closeInput();
    EXPECT_EQ(holder.wait(60000), 0) << holder.output() << holder.errors();
    std::printf("DeinitIdCard took %.0f ms\n", deinit.second);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeinitWhileLockHeld, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WorkerInItsPhotoStep" : "AfterARead");
                         });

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
