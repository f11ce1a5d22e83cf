// photo_mutex_test.cpp - the photo lock of a folder: one lock for every
// spelling of the folder's path and another for another folder; one lock for
// two users of one folder whatever happened to the folder between their
// uses; the folder held so that it cannot change while the lock is held.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "folder_spellings.h"
#include "photo_mutex.h"
#include "photo_mutex_name.h"
#include "scenario.h"

namespace {

// What a lock on `folder` is on another thread (a process of its own would
// see the same: the mutexes are named), with no wait, while this thread holds
// what it holds.
PhotoLockState stateElsewhere(PhotoMutexes& mutexes, const std::string& folder, HANDLE stop = nullptr,
                              DWORD waitMs = 0) {
    PhotoLockState state = PhotoLockState::NoFolder;
    std::thread([&] { state = PhotoLock(mutexes, folder, waitMs, stop).state(); }).join();
    return state;
}

std::string withSlash(const std::string& path) { return path.back() == '\\' ? path : path + "\\"; }

class PhotoMutex : public ::testing::Test {
protected:
    PhotoMutex() : scenario_(options()) {}
    static testsupport::ScenarioOptions options() {
        testsupport::ScenarioOptions o;
        o.loadVendor = false;
        o.loadRecogn = false;
        return o;
    }
    testsupport::Scenario scenario_;
};

TEST_F(PhotoMutex, EverySpellingOfOneFolderGivesItsOneLock) {
    const std::string folder = spellings::makeLongFolder(scenario_.dir());
    ASSERT_FALSE(folder.empty());
    std::vector<std::string> missing;
    const std::vector<spellings::Spelling> others = spellings::otherSpellings(folder, missing);
    ASSERT_FALSE(others.empty()) << "no second spelling of " << folder;
    for (const std::string& kind : missing) std::printf("not given by this system: %s\n", kind.c_str());
    PhotoMutexes mine, theirs;
    for (const spellings::Spelling& s : others) {
        {
            PhotoLock held(mine, folder, 0);
            ASSERT_TRUE(held.held());
            EXPECT_EQ(stateElsewhere(theirs, s.path), PhotoLockState::Busy) << s.kind << ": " << s.path;
        }
        EXPECT_EQ(stateElsewhere(theirs, s.path), PhotoLockState::Held) << s.kind << ": released";
        std::printf("%s: %s\n", s.kind, s.path.c_str());
    }
}

TEST_F(PhotoMutex, TwoFoldersHaveTwoLocks) {
    const std::string first = spellings::makeLongFolder(scenario_.dir());
    const std::string other = scenario_.dir() + "\\other";
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    const std::string second = spellings::makeLongFolder(other);
    PhotoMutexes mutexes;
    PhotoLock held(mutexes, first, 0);
    ASSERT_TRUE(held.held());
    EXPECT_EQ(stateElsewhere(mutexes, second), PhotoLockState::Held);
}

// While the lock is held its folder stays the folder its path names: it can
// be neither removed nor renamed (nor so replaced); the files in it can.
TEST_F(PhotoMutex, TheFolderCannotBeRemovedOrRenamedWhileItsLockIsHeld) {
    const std::string folder = scenario_.dir() + "\\held";
    const std::string moved = scenario_.dir() + "\\moved";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    PhotoMutexes mutexes;
    {
        PhotoLock held(mutexes, withSlash(folder), 0);
        ASSERT_TRUE(held.held());
        EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
        EXPECT_FALSE(MoveFileA(folder.c_str(), moved.c_str()));
        ASSERT_TRUE(testsupport::writeFile(folder + "\\zp.bmp", "BM"));
        EXPECT_TRUE(DeleteFileA((folder + "\\zp.bmp").c_str()));
    }
    EXPECT_TRUE(MoveFileA(folder.c_str(), moved.c_str()));
    EXPECT_TRUE(RemoveDirectoryA(moved.c_str()));
}

// Two users of one path, the first of which used it before the change (its
// kept mutex is the old folder's), take one lock after it: the lock is the
// folder's as it is at each use.
struct FolderChange {
    const char* name;
    bool existsBefore;
    std::function<void(const std::string& folder, const std::string& spare)> change;
};
void PrintTo(const FolderChange& c, std::ostream* os) { *os << c.name; }

const FolderChange kFolderChanges[] = {
    {"MadeLate", false, [](const std::string& folder, const std::string&) {
         ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
     }},
    {"DeletedAndMadeAnew", true, [](const std::string& folder, const std::string& spare) {
         ASSERT_TRUE(spellings::remakeFolder(folder, spare));
     }},
    {"RenamedOver", true, [](const std::string& folder, const std::string& spare) {
         ASSERT_TRUE(CreateDirectoryA(spare.c_str(), nullptr));
         ASSERT_TRUE(MoveFileA(folder.c_str(), (folder + " old").c_str()));
         ASSERT_TRUE(MoveFileA(spare.c_str(), folder.c_str()));
     }},
};

class FolderChanged : public PhotoMutex, public ::testing::WithParamInterface<FolderChange> {};

TEST_P(FolderChanged, BothUsersTakeOneLockAfterIt) {
    const std::string folder = scenario_.dir() + "\\photos";
    if (GetParam().existsBefore) {
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    }
    const unsigned long long indexBefore = spellings::folderIndex(folder);
    PhotoMutexes early;
    {
        PhotoLock before(early, withSlash(folder), 0);
        EXPECT_EQ(before.state(), GetParam().existsBefore ? PhotoLockState::Held : PhotoLockState::NoFolder);
    }
    GetParam().change(folder, scenario_.dir() + "\\spare");
    if (GetParam().existsBefore) {
        ASSERT_NE(spellings::folderIndex(folder), indexBefore) << "the change left the same folder";
    }
    PhotoMutexes late;
    PhotoLock held(early, withSlash(folder), 0);
    ASSERT_TRUE(held.held());
    EXPECT_EQ(stateElsewhere(late, withSlash(folder)), PhotoLockState::Busy) << "two locks for one folder";
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderChanged, ::testing::ValuesIn(kFolderChanges),
                         [](const ::testing::TestParamInfo<FolderChange>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PhotoMutex, WhatCannotBeOpenedAsAFolderIsNoLock) {
    PhotoMutexes mutexes;
    PhotoLock missing(mutexes, scenario_.dir() + "\\missing\\", 0);
    EXPECT_EQ(missing.state(), PhotoLockState::NoFolder);
    EXPECT_NE(missing.error(), 0u);
    ASSERT_TRUE(testsupport::writeFile(scenario_.dir() + "\\a file", "x"));
    PhotoLock file(mutexes, scenario_.dir() + "\\a file", 0);
    EXPECT_EQ(file.state(), PhotoLockState::NoFolder);
}

TEST_F(PhotoMutex, AStopEndsTheWaitForABusyLock) {
    const std::string folder = withSlash(scenario_.dir());
    PhotoMutexes mutexes;
    PhotoLock held(mutexes, folder, 0);
    ASSERT_TRUE(held.held());
    HANDLE stop = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // Signalled before: the wait, as long as the test's own limit, ends at once.
    EXPECT_EQ(stateElsewhere(mutexes, folder, stop, 120000), PhotoLockState::Busy);
    CloseHandle(stop);
}

// Every bit of the index is in the name, and the name is a session-local
// kernel object name.
TEST(PhotoMutexName, EachBitOfTheIndexChangesTheName) {
    const std::uint64_t index = 0x0000000100000002ull;
    const std::string base = cardtext::photoMutexName(index);
    EXPECT_EQ(base.rfind("Local\\", 0), 0u) << base;
    EXPECT_EQ(base.find('\\', 6), std::string::npos) << "a backslash after the namespace: " << base;
    for (int bit = 0; bit < 64; ++bit)
        EXPECT_NE(cardtext::photoMutexName(index ^ (1ull << bit)), base) << "bit " << bit;
    EXPECT_EQ(cardtext::photoMutexName(index), base);
}

}  // namespace
