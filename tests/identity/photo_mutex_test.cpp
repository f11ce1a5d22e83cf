// photo_mutex_test.cpp - the photo mutex of a temp folder is one mutex for
// every spelling of the folder's path, and another for another folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "folder_spellings.h"
#include "photo_mutex.h"
#include "photo_mutex_name.h"
#include "scenario.h"

namespace {

// Closes a handle at the end of a scope.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() {
        if (h) CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// Whether `a` and `b` are one mutex: while this thread holds `a`, another
// thread cannot take `b`.
bool sameMutex(HANDLE a, HANDLE b) {
    if (WaitForSingleObject(a, 0) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the first mutex cannot be taken";
        return false;
    }
    DWORD other = 0;
    std::thread([&] {
        other = WaitForSingleObject(b, 0);
        if (other == WAIT_OBJECT_0 || other == WAIT_ABANDONED) ReleaseMutex(b);
    }).join();
    ReleaseMutex(a);
    return other == WAIT_TIMEOUT;
}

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

TEST_F(PhotoMutex, EverySpellingOfOneFolderGivesItsOneMutex) {
    const std::string folder = spellings::makeLongFolder(scenario_.dir());
    ASSERT_FALSE(folder.empty());
    std::vector<std::string> missing;
    const std::vector<spellings::Spelling> others = spellings::otherSpellings(folder, missing);
    ASSERT_FALSE(others.empty()) << "no second spelling of " << folder;
    for (const std::string& kind : missing) std::printf("not given by this system: %s\n", kind.c_str());
    Handle mine(openPhotoMutex(folder.c_str()));
    ASSERT_NE(mine.h, nullptr);
    for (const spellings::Spelling& s : others) {
        Handle theirs(openPhotoMutex(s.path.c_str()));
        ASSERT_NE(theirs.h, nullptr) << s.kind;
        EXPECT_TRUE(sameMutex(mine.h, theirs.h)) << s.kind << ": " << folder << " and " << s.path;
        std::printf("%s: %s\n", s.kind, s.path.c_str());
    }
}

TEST_F(PhotoMutex, TwoFoldersHaveTwoMutexes) {
    const std::string first = spellings::makeLongFolder(scenario_.dir());
    const std::string other = scenario_.dir() + "\\other";
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    const std::string second = spellings::makeLongFolder(other);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    Handle a(openPhotoMutex(first.c_str())), b(openPhotoMutex(second.c_str()));
    EXPECT_FALSE(sameMutex(a.h, b.h));
}

// A folder that cannot be opened is known by its text: its spellings that
// differ in case only still meet, another folder does not.
TEST_F(PhotoMutex, AFolderThatCannotBeOpenedIsKnownByItsText) {
    const std::string lower = scenario_.dir() + "\\missing\\";
    std::string upper = lower;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    ASSERT_NE(upper, lower);
    Handle a(openPhotoMutex(lower.c_str())), b(openPhotoMutex(upper.c_str()));
    Handle c(openPhotoMutex((scenario_.dir() + "\\missing too\\").c_str()));
    EXPECT_TRUE(sameMutex(a.h, b.h));
    EXPECT_FALSE(sameMutex(a.h, c.h));
}

// Every part of the identity is in the name, and the name is a session-local
// kernel object name.
TEST(PhotoMutexName, EachPartOfTheIdentityChangesTheName) {
    const std::string base = cardtext::photoMutexName(0x12345678u, 0x0000000100000002ull);
    EXPECT_EQ(base.rfind("Local\\", 0), 0u) << base;
    EXPECT_EQ(base.find('\\', 6), std::string::npos) << "a backslash after the namespace: " << base;
    const std::string others[] = {
        cardtext::photoMutexName(0x12345679u, 0x0000000100000002ull),
        cardtext::photoMutexName(0x12345678u, 0x0000000100000003ull),
        cardtext::photoMutexName(0x12345678u, 0x0000000200000002ull),
        cardtext::photoMutexName(0x12345678u, 0x0000000000000002ull),
    };
    for (const std::string& other : others) EXPECT_NE(other, base);
    EXPECT_EQ(cardtext::photoMutexName(0x12345678u, 0x0000000100000002ull), base);
    EXPECT_NE(cardtext::photoMutexNameForText("C:\\TEMP\\"), base);
}

}  // namespace
