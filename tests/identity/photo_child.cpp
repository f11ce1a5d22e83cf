// photo_child.cpp - the other process of the shared-temp-folder tests: a host
// that reads its own card with the same temp folder as the test's process.
// Run by identity_test with, in its environment:
//   RECOGN_CHILD_TEMP      the shared temp folder
//   RECOGN_CHILD_PORTRAIT  its card's portrait, 1 to 4
//   RECOGN_CHILD_LOOPS     reads to make ("loop" mode)
//   RECOGN_CHILD_MODE      "loop": read and fetch the photo in a loop, count
//                          photos of its own card and of any other card;
//                          "hold": read once, print "ready", wait for the end
//                          of standard input, then DeinitIdCard.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "portrait_pixels.h"

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

TEST(PhotoChild, ReadsItsCardWithTheSharedTempFolder) {
    const std::string temp = env("RECOGN_CHILD_TEMP");
    if (temp.empty()) GTEST_SKIP() << "run by identity_test only";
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
    ASSERT_EQ(api.InitIdCard(), 0);
    s.reader().placeCard(photoid::residentCard(portrait), portraits.record(portrait));

    if (env("RECOGN_CHILD_MODE") == "hold") {
        ASSERT_EQ(api.ReadIdCard(), 0);
        std::printf("ready\n");
        std::fflush(stdout);
        char line[16];
        while (std::fgets(line, sizeof line, stdin)) {
        }
        EXPECT_EQ(api.DeinitIdCard(), 0);
        return;
    }

    // The folder as the library sees it, spelt as the parent gave it.
    char tempPath[MAX_PATH];
    if (GetTempPathA(sizeof tempPath, tempPath) > 0) std::printf("temp=%s\n", tempPath);
    const int loops = std::atoi(env("RECOGN_CHILD_LOOPS").c_str());
    int own = 0, other = 0, none = 0;
    for (int i = 0; i < loops; ++i) {
        ASSERT_EQ(api.ReadIdCard(), 0);
        HBITMAP photo = api.GetIdCardPhoto();
        const int shown = portraits.portraitOf(photo);
        if (!photo) ++none;
        else if (shown == portrait) ++own;
        else ++other;
        if (photo) DeleteObject(photo);
    }
    std::printf("own=%d other=%d none=%d\n", own, other, none);
    std::fflush(stdout);
    EXPECT_EQ(other, 0) << "photos of another card";
    EXPECT_EQ(api.DeinitIdCard(), 0);
}

}  // namespace
