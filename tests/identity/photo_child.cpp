// photo_child.cpp - the other process of the shared-temp-folder tests: a host
// that reads its own card with the same temp folder as the test's process.
// Run by identity_test with, in its environment:
//   RECOGN_CHILD_TEMP      the shared temp folder
//   RECOGN_CHILD_PORTRAIT  its card's portrait, 1 to 4
//   RECOGN_CHILD_LOOPS     reads to make ("loop" mode)
//   RECOGN_CHILD_MODE      "loop": read and fetch the photo in a loop, count
//                          photos of its own card and of any other card;
//                          "load": read once, then fetch the photo in a loop
//                          until the end of standard input, counting the same;
//                          "hold": read once, print "ready", wait for the end
//                          of standard input, then DeinitIdCard;
//                          "lock": hold the folder's photo lock, as another
//                          process's photo step does, from "ready" until the
//                          end of standard input (no library)
//   RECOGN_CHILD_GATE      "1": in "loop" mode, print "ready" after
//                          InitIdCard and wait for the end of standard input
//                          before the loop
//   RECOGN_CHILD_NO_TEMP   "1": remove the (empty) shared temp folder before
//                          InitIdCard: it is made later, by the test
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "photo_mutex.h"
#include "portrait_pixels.h"

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void waitForEndOfInput() {
    char line[16];
    while (std::fgets(line, sizeof line, stdin)) {
    }
}

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Counts the photos fetched: of its own card, another card, none.
struct Tally {
    int own = 0, other = 0, none = 0;
    void fetch(const testsupport::RecognApi& api, const photoid::Portraits& portraits, int portrait) {
        HBITMAP photo = api.GetIdCardPhoto();
        const int shown = portraits.portraitOf(photo);
        if (!photo) ++none;
        else if (shown == portrait) ++own;
        else ++other;
        if (photo) DeleteObject(photo);
    }
    void print() const {
        std::printf("own=%d other=%d none=%d\n", own, other, none);
        std::fflush(stdout);
    }
};

TEST(PhotoChild, ReadsItsCardWithTheSharedTempFolder) {
    const std::string temp = env("RECOGN_CHILD_TEMP");
    if (temp.empty()) GTEST_SKIP() << "run by identity_test only";
    const std::string mode = env("RECOGN_CHILD_MODE");
    if (mode == "lock") {
        PhotoMutexes mutexes;
        PhotoLock lock(mutexes, temp.back() == '\\' ? temp : temp + "\\", 0);
        ASSERT_TRUE(lock.held()) << temp;
        say("ready");
        waitForEndOfInput();
        return;
    }
    const int portrait = std::atoi(env("RECOGN_CHILD_PORTRAIT").c_str());
    ASSERT_GE(portrait, 1);
    ASSERT_LE(portrait, 4);

    testsupport::ScenarioOptions o;
    o.sharedTemp = testsupport::wideFromAnsi(temp);
    o.folderName = L"child" + std::to_wstring(portrait);
    testsupport::Scenario s(o);
    s.reader().setUsb(true);
    const photoid::Portraits portraits(s);
    const testsupport::RecognApi& api = s.api();
    if (env("RECOGN_CHILD_NO_TEMP") == "1") {
        ASSERT_TRUE(RemoveDirectoryA(temp.c_str())) << temp;
    }
    ASSERT_EQ(api.InitIdCard(), 0);
    s.reader().placeCard(photoid::residentCard(portrait), portraits.record(portrait));

    if (mode == "hold") {
        ASSERT_EQ(api.ReadIdCard(), 0);
        say("ready");
        waitForEndOfInput();
        EXPECT_EQ(api.DeinitIdCard(), 0);
        return;
    }
    Tally tally;
    if (mode == "load") {
        ASSERT_EQ(api.ReadIdCard(), 0);
        say("ready");
        // Standard input ends when the test is done; meanwhile, load after load.
        std::atomic<bool> done{false};
        std::thread input([&done] {
            waitForEndOfInput();
            done = true;
        });
        while (!done) tally.fetch(api, portraits, portrait);
        input.join();
        tally.print();
        EXPECT_EQ(tally.other, 0) << "photos of another card";
        EXPECT_EQ(api.DeinitIdCard(), 0);
        return;
    }

    if (env("RECOGN_CHILD_GATE") == "1") {
        say("ready");
        waitForEndOfInput();
    }
    // The folder as the library sees it, spelt as the parent gave it.
    char tempPath[MAX_PATH];
    if (GetTempPathA(sizeof tempPath, tempPath) > 0) std::printf("temp=%s\n", tempPath);
    const int loops = std::atoi(env("RECOGN_CHILD_LOOPS").c_str());
    for (int i = 0; i < loops; ++i) {
        ASSERT_EQ(api.ReadIdCard(), 0);
        tally.fetch(api, portraits, portrait);
    }
    tally.print();
    EXPECT_EQ(tally.other, 0) << "photos of another card";
    EXPECT_EQ(api.DeinitIdCard(), 0);
}

}  // namespace
