// init_test.cpp - InitIdCard's initialisation: the vendor libraries beside the
// library (missing, incomplete, paths that do not fit), the temp directory,
// plugin.ini and the port probe order COM (configured), COM (searched), USB,
// HID, as the simulated reader's call log and the captured log show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exit_codes.h"
#include "pe_file.h"
#include "scenario.h"
#include "vendor_check.h"

using namespace testsupport;

namespace {

using Calls = std::vector<std::string>;

const LogLine kComOk{4, "(QXIdCardImpl::Init) init idcard  ok ! com port "};
const LogLine kUsbOk{4, "(QXIdCardImpl::Init) init idcard  ok ! usb port "};
const LogLine kHidOk{4, "(QXIdCardImpl::Init) init idcard  ok ! hid port "};
const LogLine kNoReader{2, "(QXIdCardImpl::Init) init idcard  failed"};

LogLine tempPathLine(const Scenario& s) { return {4, "(QXIdCardImpl::Init) idcard temp path " + s.tempDir()}; }
LogLine loadFailedLine(const std::string& fullName) { return {1, "(QXIdCardImpl::Init) load library  failed " + fullName}; }

std::string iniWith(const std::string& port) { return "[COM]\r\ncomport=" + port + "\r\n"; }

std::string configuredPort(const Scenario& s) {
    char value[64] = {};
    GetPrivateProfileStringA("COM", "comport", "", value, sizeof value, s.path("plugin.ini").c_str());
    return value;
}

// ---- the probe order ----

struct ProbeCase {
    const char* name;
    const char* ini;              // plugin.ini content, nullptr: no file
    std::vector<std::string> comPorts;
    const char* search;           // what COM_SearchCOM finds, nullptr: nothing
    bool usb, hid;
    int result;
    Calls calls;                  // the whole call log of the initialisation
    LogLine last;                 // its last log line
    const char* iniPortAfter;     // comport in plugin.ini afterwards, nullptr: no file
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

const ProbeCase kProbeCases[] = {
    {"NoIniSearchFindsPortIniCreated", nullptr, {"COM3"}, "COM3", false, false, 0,
     {"COM_OpenPort()", "COM_SearchCOM()", "COM_OpenPort(COM3)", "COM_ClosePort()"}, kComOk, "COM3"},
    {"ConfiguredPortOpensAtOnce", "[COM]\r\ncomport=COM5\r\n", {"COM5"}, "COM5", true, true, 0,
     {"COM_OpenPort(COM5)", "COM_ClosePort()"}, kComOk, "COM5"},
    {"StalePortReplacedBySearched", "[COM]\r\ncomport=COM5\r\n", {"COM7"}, "COM7", true, false, 0,
     {"COM_OpenPort(COM5)", "COM_SearchCOM()", "COM_OpenPort(COM7)", "COM_ClosePort()"}, kComOk, "COM7"},
    {"ValueCutToNineCharacters", "[COM]\r\ncomport=COM123456789\r\n", {"COM123456"}, nullptr, false, false, 0,
     {"COM_OpenPort(COM123456)", "COM_ClosePort()"}, kComOk, "COM123456789"},
    {"UsbOnlyIniUntouched", nullptr, {}, nullptr, true, false, 0,
     {"COM_OpenPort()", "COM_SearchCOM()", "USB_OpenPort()", "USB_ClosePort()"}, kUsbOk, nullptr},
    {"UsbBeforeHid", nullptr, {}, nullptr, true, true, 0,
     {"COM_OpenPort()", "COM_SearchCOM()", "USB_OpenPort()", "USB_ClosePort()"}, kUsbOk, nullptr},
    {"HidOnly", "[COM]\r\ncomport=COM2\r\n", {}, nullptr, false, true, 0,
     {"COM_OpenPort(COM2)", "COM_SearchCOM()", "USB_OpenPort()", "HID_OpenPort()", "HID_ClosePort()"}, kHidOk, "COM2"},
    {"SearchedPortThatDoesNotOpenIsNotWritten", nullptr, {}, "COM9", true, false, 0,
     {"COM_OpenPort()", "COM_SearchCOM()", "COM_OpenPort(COM9)", "USB_OpenPort()", "USB_ClosePort()"}, kUsbOk, nullptr},
    {"NoReaderRunsTheWholeOrderAndClosesNothing", "[COM]\r\ncomport=COM4\r\n", {}, nullptr, false, false, -1,
     {"COM_OpenPort(COM4)", "COM_SearchCOM()", "USB_OpenPort()", "HID_OpenPort()"}, kNoReader, "COM4"},
};

class Probe : public ::testing::TestWithParam<ProbeCase> {};

}  // namespace

TEST_P(Probe, CallsLogAndPluginIni) {
    const ProbeCase& c = GetParam();
    ScenarioOptions o;
    if (c.ini) {
        o.writePluginIni = true;
        o.pluginIni = c.ini;
    }
    Scenario s(o);
    s.reader().setComPorts(c.comPorts);
    if (c.search) s.reader().setSearchResult(c.search);
    s.reader().setUsb(c.usb);
    s.reader().setHid(c.hid);
    s.reader().clearCallLog();

    EXPECT_EQ(s.api().InitIdCard(), c.result);
    EXPECT_EQ(s.reader().callLog(), c.calls);
    const std::vector<LogLine> log = s.takeLog();
    EXPECT_EQ(log, (std::vector<LogLine>{tempPathLine(s), c.last}));

    if (!c.iniPortAfter) {
        EXPECT_FALSE(s.exists("plugin.ini"));
    } else {
        EXPECT_EQ(configuredPort(s), c.iniPortAfter);
        // A file the library had no reason to write keeps its very bytes.
        const bool written = c.ini == nullptr || std::string(c.ini) != iniWith(c.iniPortAfter);
        if (!written) {
            EXPECT_EQ(s.read("plugin.ini"), c.ini);
        }
    }
    if (c.result == 0) {
        EXPECT_EQ(s.api().DeinitIdCard(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Order, Probe, ::testing::ValuesIn(kProbeCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& i) { return std::string(i.param.name); });

TEST(PluginIni, ConfiguredPortLeavesOtherContentByteForByte) {
    ScenarioOptions o;
    o.writePluginIni = true;
    o.pluginIni = "; reader settings\r\n[COM]\r\ncomport=COM5\r\n\r\n[other]\r\nkey=value\r\n";
    Scenario s(o);
    s.reader().setComPorts({"COM5", "COM6"});
    s.reader().setSearchResult("COM6");
    ASSERT_EQ(s.api().InitIdCard(), 0);
    EXPECT_EQ(s.read("plugin.ini"), o.pluginIni);
    EXPECT_EQ(s.api().DeinitIdCard(), 0);
}

TEST(PluginIni, SearchedPortIsOpenedAtOnceNextTime) {
    ScenarioOptions o;
    o.writePluginIni = true;
    o.pluginIni = "[COM]\r\ncomport=COM5\r\n[other]\r\nkey=value\r\n";
    Scenario s(o);
    s.reader().setComPorts({"COM8"});
    s.reader().setSearchResult("COM8");
    ASSERT_EQ(s.api().InitIdCard(), 0);
    EXPECT_EQ(configuredPort(s), "COM8");
    char other[16] = {};
    GetPrivateProfileStringA("other", "key", "", other, sizeof other, s.path("plugin.ini").c_str());
    EXPECT_STREQ(other, "value") << "only COM/comport is written";
    ASSERT_EQ(s.api().DeinitIdCard(), 0);

    s.reader().setSearchFails();
    s.reader().clearCallLog();
    ASSERT_EQ(s.api().InitIdCard(), 0);
    EXPECT_EQ(s.reader().callLog(), (Calls{"COM_OpenPort(COM8)", "COM_ClosePort()"}));
    EXPECT_EQ(s.api().DeinitIdCard(), 0);
}

// ---- vendor libraries ----

TEST(VendorLibraries, TrendcoteMissingIsOneLevelOneLine) {
    ScenarioOptions o;
    o.trendcote = false;
    o.loadVendor = false;
    Scenario s(o);
    EXPECT_EQ(s.api().InitIdCard(), -1);
    EXPECT_EQ(s.takeLog(), (std::vector<LogLine>{loadFailedLine(s.path("trendcote.dll"))}));
    EXPECT_EQ(GetModuleHandleA(s.path("WltRS.dll").c_str()), nullptr) << "WltRS.dll was loaded all the same";
    EXPECT_EQ(s.api().DeinitIdCard(), -1);
}

// With WltRS.dll missing too, a try to load it would add a second line.
TEST(VendorLibraries, TrendcoteAndWltRSBothMissingStillOneLine) {
    ScenarioOptions o;
    o.trendcote = false;
    o.wltrs = false;
    o.loadVendor = false;
    Scenario s(o);
    EXPECT_EQ(s.api().InitIdCard(), -1);
    EXPECT_EQ(s.takeLog(), (std::vector<LogLine>{loadFailedLine(s.path("trendcote.dll"))}));
}

TEST(VendorLibraries, WltRSMissingFailsAndTrendcoteStaysLoaded) {
    ScenarioOptions o;
    o.wltrs = false;
    o.loadVendor = false;  // so that only the library can have loaded trendcote.dll
    Scenario s(o);
    EXPECT_EQ(GetModuleHandleA(s.path("trendcote.dll").c_str()), nullptr);
    EXPECT_EQ(s.api().InitIdCard(), -1);
    EXPECT_EQ(s.takeLog(), (std::vector<LogLine>{loadFailedLine(s.path("WltRS.dll"))}));
    EXPECT_NE(GetModuleHandleA(s.path("trendcote.dll").c_str()), nullptr);
    EXPECT_EQ(s.api().DeinitIdCard(), -1);
}

// idcard vendor-check's verdict on the scenario's two libraries, read from
// their bytes: it asks for the entry points this library calls.
idcard::VendorCheck vendorCheckOf(const Scenario& s) {
    idcard::VendorFile files[2] = {{"trendcote.dll", true, {}}, {"WltRS.dll", true, {}}};
    for (idcard::VendorFile& f : files) {
        const std::string bytes = readFile(s.path(f.name));
        f.pe = idcard::readPeFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    return idcard::checkVendorLibraries("F", files[0], files[1]);
}

class MissingEntryPoint : public ::testing::TestWithParam<const char*> {};

TEST_P(MissingEntryPoint, CountsAsALibraryThatDidNotLoad) {
    ScenarioOptions o;
    o.trendcoteFrom = std::string("trendcote_without_") + GetParam() + ".dll";
    Scenario s(o);
    EXPECT_EQ(s.api().InitIdCard(), -1);
    EXPECT_EQ(s.takeLog(), (std::vector<LogLine>{loadFailedLine(s.path("trendcote.dll"))}));
    EXPECT_EQ(s.api().ReadIdCard(), -1);

    // vendor-check refuses the same library, naming what it lacks.
    const idcard::VendorCheck check = vendorCheckOf(s);
    EXPECT_EQ(check.exitCode, idcard::kExitVendorUnusable);
    EXPECT_NE(check.message.find(std::string("trendcote.dll in F lacks ") + GetParam() + ","), std::string::npos)
        << check.message;
}

INSTANTIATE_TEST_SUITE_P(EachCalledEntry, MissingEntryPoint,
                         ::testing::Values("HID_OpenPort", "HID_GetSAMStatus", "HID_ReadCard", "HID_ClosePort",
                                           "HID_GetSAMID", "COM_SearchCOM", "COM_OpenPort", "COM_ClosePort",
                                           "COM_GetSAMID", "COM_ReadCard", "USB_OpenPort", "USB_ReadCard",
                                           "USB_ClosePort", "USB_GetSAMID", "GetTextInfo"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

TEST(VendorLibraries, GetPicAndGetCertAreNotRequired) {
    ScenarioOptions o;
    o.trendcoteFrom = "trendcote_without_GetPic_GetCert.dll";  // answers on USB
    Scenario s(o);
    EXPECT_EQ(s.api().InitIdCard(), 0);
    EXPECT_EQ(s.takeLog().back(), kUsbOk);
    EXPECT_EQ(s.api().DeinitIdCard(), 0);
    const idcard::VendorCheck check = vendorCheckOf(s);  // nor does vendor-check
    EXPECT_EQ(check.exitCode, idcard::kExitOk) << check.message;
}

// A photo decoder without GetBmp loads; a read then decodes the text and
// reports the card, and the photo step says what is missing.
TEST(VendorLibraries, PhotoDecoderWithoutGetBmpIsAccepted) {
    ScenarioOptions o;
    o.wltrsFrom = "wltrs_without_getbmp.dll";
    Scenario s(o);
    s.reader().setUsb(true);
    EXPECT_EQ(s.api().InitIdCard(), 0);
    EXPECT_EQ(s.takeLog().back(), kUsbOk);

    Record text, photo;
    ASSERT_TRUE(s.reader().buildCardFile(sourcePath("sim/cards/resident.ini"), text, photo));
    s.reader().placeCard(residentRecord(), photo);
    EXPECT_EQ(s.api().ReadIdCard(), 0);
    char name[64] = {};
    EXPECT_EQ(s.api().GetIdCardData(RECOGN_RES_NAME, name), 5);  // 张三 in GBK and its zero
    const std::vector<LogLine> lines = s.takeLog();
    EXPECT_EQ(linesContaining(lines, "GetBmp == NULL"), (std::vector<LogLine>{{4, "(QXIdCardImpl::getPic) GetBmp == NULL"}}));
    EXPECT_EQ(linesContaining(lines, "get idcard image failed!").size(), 1u);
    EXPECT_EQ(s.readTemp("zp.wlt"), std::string(photo.begin(), photo.end())) << "the record is still written";
    EXPECT_FALSE(s.tempExists("zp.bmp"));
    EXPECT_EQ(s.api().GetIdCardPhoto(), nullptr);
    EXPECT_EQ(s.api().DeinitIdCard(), 0);
}

// ---- paths ----

TEST(Paths, TempPathLineNamesTheTempFolder) {
    ScenarioOptions o;
    o.tempName = L"\x4e34\x65f6\x6587\x4ef6";  // 临时文件
    Scenario s(o);
    s.reader().setUsb(true);
    ASSERT_EQ(s.api().InitIdCard(), 0);
    const auto log = s.takeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), tempPathLine(s));
    EXPECT_NE(log.front().text.find(gbk(o.tempName) + "\\"), std::string::npos);
    EXPECT_EQ(s.api().DeinitIdCard(), 0);
}

// Chinese folder names; the last one ends in a character whose GBK trail byte
// is 0x5C, the code of the backslash, which must not be taken for one.
class ChineseFolder : public ::testing::TestWithParam<std::wstring> {};

TEST_P(ChineseFolder, LibraryFindsItsNeighboursAndWritesPluginIniThere) {
    ScenarioOptions o;
    o.folderName = GetParam();
    Scenario s(o);
    ASSERT_NE(s.dir().find(gbk(GetParam())), std::string::npos);
    s.reader().setComPorts({"COM3"});
    s.reader().setSearchResult("COM3");
    ASSERT_EQ(s.api().InitIdCard(), 0);
    EXPECT_EQ(s.takeLog().back(), kComOk);
    EXPECT_EQ(configuredPort(s), "COM3");
    EXPECT_EQ(s.api().DeinitIdCard(), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, ChineseFolder,
                         ::testing::Values(std::wstring(L"\x8bfb\x5361\x5668"),     // 读卡器
                                           std::wstring(L"\x8bfb\x5361\x8aa0")));  // 誠: GBK 0xD5 0x5C

// ---- names that do not fit 260 characters ----

// The folder padded to `length` ANSI bytes: trendcote.dll's full name then
// has length + 14 characters, which fit the 260 of a path with its zero up to
// a folder of 245.
class FolderLength : public ::testing::TestWithParam<size_t> {};

TEST_P(FolderLength, ComposedNameThatDoesNotFitIsALibraryThatDidNotLoad) {
    ScenarioOptions o;
    o.dirLength = GetParam();
    Scenario s(o);
    if (s.dir().size() != GetParam()) GTEST_SKIP() << "the build folder is too deep for a folder of " << GetParam();
    s.reader().setUsb(true);
    const std::string trendcote = s.path("trendcote.dll");
    if (trendcote.size() < MAX_PATH) {
        EXPECT_EQ(s.api().InitIdCard(), 0);
        EXPECT_EQ(s.takeLog().back(), kUsbOk);
        EXPECT_EQ(s.api().DeinitIdCard(), 0);
    } else {
        EXPECT_EQ(s.api().InitIdCard(), -1);
        // The full name, not a cut one, and nothing loaded.
        EXPECT_EQ(s.takeLog(), (std::vector<LogLine>{loadFailedLine(trendcote)}));
        EXPECT_TRUE(s.reader().callLog().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(AroundTheLimit, FolderLength, ::testing::Values(size_t(240), size_t(245), size_t(246), size_t(249)));

// The library's own name longer than 260 characters: Wine loads it from there
// when the path is given in the long form.
TEST(FolderLength, LibraryInAFolderLongerThanAPath) {
    ScenarioOptions o;
    o.dirLength = 300;
    Scenario s(o);
    ASSERT_EQ(s.dir().size(), 300u);
    EXPECT_EQ(s.api().InitIdCard(), -1);
    const auto log = s.takeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, 1);
    EXPECT_EQ(log[0].text.rfind("(QXIdCardImpl::Init) load library  failed ", 0), 0u) << log[0].text;
}
