// sim_folder_test.cpp - the simulated reader finds a card file's photo beside
// it when the card file's name or folder holds a GBK character whose trail
// byte is 0x5C, the byte of a backslash (誠 is D5 5C).
#include <gtest/gtest.h>

#include <string>

#include "scenario.h"

using testsupport::Record;
using testsupport::Scenario;
using testsupport::ScenarioOptions;

namespace {

struct FolderCase {
    const char* name;
    std::wstring folderName;  // appended to the scenario folder's name
    std::wstring cardFile;
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class CardFileFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(CardFileFolder, RelativePhotoIsReadBesideTheCardFile) {
    ScenarioOptions o;
    o.folderName = GetParam().folderName;
    Scenario s(o);
    // A photo file of the simulator's format: the built-in portrait 3.
    ASSERT_TRUE(s.write("build.ini", "[card]\nkind = resident\nphoto = 3\n"));
    Record text, portrait;
    ASSERT_TRUE(s.reader().buildCardFile(s.path("build.ini"), text, portrait));
    ASSERT_TRUE(s.write("p.wlt", std::string(portrait.begin(), portrait.end())));

    const std::string card = testsupport::gbk(GetParam().cardFile);
    ASSERT_TRUE(s.write(card, "[card]\nkind = resident\nname = x\nphoto = p.wlt\n"));
    Record builtText, builtPhoto;
    EXPECT_TRUE(s.reader().buildCardFile(s.path(card), builtText, builtPhoto));
    EXPECT_EQ(builtPhoto, portrait);
    EXPECT_EQ(s.reader().loadCardFile(s.path(card)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CardFileFolder,
    ::testing::Values(FolderCase{"TrailByteInTheFileName", L"", L"\x8aa0.ini"},
                      FolderCase{"TrailByteEndsTheFolder", L"\x8bfb\x5361\x8aa0", L"card.ini"},
                      FolderCase{"TrailByteInBoth", L"\x8aa0", L"\x5361\x8aa0.ini"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}  // namespace
