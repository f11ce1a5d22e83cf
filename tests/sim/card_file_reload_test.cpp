// card_file_reload_test.cpp - the simulated reader applies an edited card
// file while the host runs: a card placed, taken away (a file without a
// [card] section), placed again; a file that does not load changes nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include "scenario.h"

using namespace testsupport;

namespace {

const char kResident[] =
    "[card]\nkind = resident\nname = A\nsex = 1\nnation = 01\nbirth = 19900102\naddress = B\n"
    "number = 110101199001021234\nauthority = C\nvalid_from = 20150304\nvalid_to = 20350304\n";
const char kEmptyReader[] = "[reader]\nconnection = usb\n";

// Longer than the reader's 200 ms between two looks at the file.
void passCheckInterval() { Sleep(300); }

}  // namespace

TEST(SimCardFileReload, EditsApplyAtTheNextCall) {
    // The reader takes RECOGN_SIM_CARD at its first call, which the scenario
    // makes when it resets the reader: the variable is set before.
    char temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    const std::string file = std::string(temp) + "sim_reload_" + std::to_string(GetCurrentProcessId()) + ".ini";
    ASSERT_TRUE(writeFile(file, kEmptyReader));
    SetEnvironmentVariableA("RECOGN_SIM_CARD", file.c_str());
    ScenarioOptions options;
    options.loadRecogn = false;
    Scenario s(options);
    EXPECT_FALSE(s.reader().hasCard());

    const struct {
        const char* text;
        bool hasCard;
        const char* what;
    } steps[] = {
        {kResident, true, "placed"},
        {kEmptyReader, false, "taken away"},
        {kResident, true, "placed again"},
        {"[card]\nkind = dragon\n", true, "a file that does not load keeps the card"},
        {kEmptyReader, false, "the next good file applies"},
    };
    for (const auto& step : steps) {
        passCheckInterval();
        ASSERT_TRUE(writeFile(file, step.text));
        passCheckInterval();
        EXPECT_EQ(s.reader().hasCard(), step.hasCard) << step.what;
    }
    SetEnvironmentVariableA("RECOGN_SIM_CARD", nullptr);
    removeFile(file);
}

// A card file named by RECOGN_SIM_CARD whose folder and file name hold a GBK
// character with the trail byte 0x5C (誠 is D5 5C), the byte of a backslash:
// found at the start, and when edited it finds its relative photo beside it.
TEST(SimCardFileReload, EditedFileFindsItsPhotoInAFolderEndingInATrailByte) {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folderW = std::wstring(temp) + L"sim_reload_" + std::to_wstring(GetCurrentProcessId()) + L"\x8aa0";
    ASSERT_TRUE(makeDirectories(folderW));
    const std::string folder = ansi(folderW) + "\\";
    const std::string card = folder + ansi(L"\x5361\x8aa0.ini");  // 卡誠.ini
    ASSERT_TRUE(writeFile(card, kEmptyReader));
    SetEnvironmentVariableA("RECOGN_SIM_CARD", card.c_str());
    ScenarioOptions options;
    options.loadRecogn = false;
    Scenario s(options);
    EXPECT_FALSE(s.reader().hasCard());

    ASSERT_TRUE(s.write("build.ini", "[card]\nkind = resident\nphoto = 3\n"));
    Record text, portrait;
    ASSERT_TRUE(s.reader().buildCardFile(s.path("build.ini"), text, portrait));
    ASSERT_TRUE(writeFile(folder + "p.wlt", std::string(portrait.begin(), portrait.end())));
    passCheckInterval();
    ASSERT_TRUE(writeFile(card, std::string(kResident) + "photo = p.wlt\n"));
    passCheckInterval();
    EXPECT_TRUE(s.reader().hasCard()) << "the edited card file did not load: its photo was looked for elsewhere";

    SetEnvironmentVariableA("RECOGN_SIM_CARD", nullptr);
    removeTree(folderW);
}

// The edited file's [reader] section moves the reader: the connection and
// the COM port it answers on (and that the search finds) follow each edit.
TEST(SimCardFileReload, EditedReaderSectionMovesTheReader) {
    char temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    const std::string file = std::string(temp) + "sim_move_" + std::to_string(GetCurrentProcessId()) + ".ini";
    ASSERT_TRUE(writeFile(file, kEmptyReader));
    SetEnvironmentVariableA("RECOGN_SIM_CARD", file.c_str());
    ScenarioOptions options;
    options.loadRecogn = false;
    Scenario s(options);

    typedef int(__stdcall * OpenFn)(void);
    typedef int(__stdcall * ComOpenFn)(const char*);
    typedef int(__stdcall * SearchFn)(char*);
    const HMODULE m = s.readerModule();
    const auto usbOpen = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(m, "USB_OpenPort")));
    const auto usbClose = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(m, "USB_ClosePort")));
    const auto hidOpen = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(m, "HID_OpenPort")));
    const auto hidClose = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(m, "HID_ClosePort")));
    const auto comOpen = reinterpret_cast<ComOpenFn>(reinterpret_cast<void*>(GetProcAddress(m, "COM_OpenPort")));
    const auto comClose = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(m, "COM_ClosePort")));
    const auto search = reinterpret_cast<SearchFn>(reinterpret_cast<void*>(GetProcAddress(m, "COM_SearchCOM")));
    ASSERT_TRUE(usbOpen && usbClose && hidOpen && hidClose && comOpen && comClose && search);
    // "usb", "hid", "COM3", "COM5" where an open answers, then what the search finds.
    auto answering = [&] {
        std::string where;
        if (usbOpen() == 0) where += "usb ";
        usbClose();
        if (hidOpen() == 0) where += "hid ";
        hidClose();
        for (const char* port : {"COM3", "COM5"}) {
            if (comOpen(port) == 0) where += std::string(port) + " ";
            comClose();
        }
        char found[10] = {};
        where += search(found) == 0 ? std::string("search ") + found : std::string("no search");
        return where;
    };

    const struct {
        const char* reader;
        const char* answers;
    } steps[] = {
        {"connection = hid\n", "hid no search"},
        {"connection = usb\n", "usb no search"},
        {"connection = com\nport = COM3\n", "COM3 search COM3"},
        {"connection = com\nport = COM5\n", "COM5 search COM5"},
        {"connection = none\n", "no search"},
        {"connection = hid\n", "hid no search"},
    };
    for (const auto& step : steps) {
        passCheckInterval();
        ASSERT_TRUE(writeFile(file, std::string("[reader]\n") + step.reader + kResident));
        passCheckInterval();
        EXPECT_EQ(answering(), step.answers) << step.reader;
        EXPECT_TRUE(s.reader().hasCard()) << step.reader;
    }
    SetEnvironmentVariableA("RECOGN_SIM_CARD", nullptr);
    removeFile(file);
}
