// native_main.cpp - main of the pure suites in the native sanitizer build.
// The pure logic takes its code page as an argument, so unlike the Windows
// test main there is no system code page to check.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
