// test_main.cpp - main of every test program. The library's narrow text is in
// the ANSI code page and the tests compare it with GBK bytes, so a run under
// any other code page fails at once with a clear reason.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

class AnsiCodePageIsGbk : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(GetACP(), 936u)
            << "The ANSI code page is " << GetACP() << ", the tests need 936 (GBK). Under Wine run them with "
            << "LC_ALL=zh_CN.UTF-8 (ctest does, through tests/wine_run.sh); on Windows set the system locale "
            << "for non-Unicode programs to Chinese (Simplified).";
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new AnsiCodePageIsGbk);
    return RUN_ALL_TESTS();
}
