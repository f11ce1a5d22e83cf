// idcard_e2e_test.cpp - idcard.exe end to end against the simulated reader:
// each test lays out a folder with idcard.exe and the DLLs beside it (less
// the ones a case leaves out), runs idcard.exe there as a child process and
// checks its output, exit code and photo file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "files.h"
#include "module_folder.h"

namespace {

using idcardtest::ChildProcess;

// Generous: only a hung idcard.exe ever waits this long.
const DWORD kRunTimeoutMs = 60000;
// The longest a running service's start is waited for, within the test's
// own bound of 120 s.
const DWORD kServeStartMs = 100000;

// Exit codes as documented by "idcard --help".
enum {
    kOk = 0,
    kBadArgument = 2,
    kLibraryMissing = 3,
    kNoReader = 4,
    kNoCard = 5,
    kPhotoFailed = 6,
    kRecognMissing = 7,
    kHostLibraryMissing = 8,
    kBadCardFile = 9,
};

std::wstring widen(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &out[0], n);
    return out;
}

std::string narrow(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring ansiToWide(const std::string& ansi) {
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &out[0], n);
    return out;
}

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Which DLLs a scenario folder gets beside idcard.exe. Each source is a file
// of the build's bin folder; null leaves the DLL out.
struct Layout {
    const wchar_t* recogn = L"recogn.dll";
    const wchar_t* host = L"qx.dll";
    // The simulated reader, or a build of the test's stub reader library
    // (see tests/support/stub_vendor).
    const wchar_t* reader = L"trendcote.dll";
    const wchar_t* decoder = L"WltRS.dll";
};

// A folder of its own per test, with its own temp folder for the photo files
// zp.wlt and zp.bmp, so tests running side by side never share them.
class IdcardTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"idcard_e2e\\" + widen(info->test_suite_name()) + L"." +
                   widen(info->name()) + L"." + std::to_wstring(GetCurrentProcessId());
        testsupport::removeTree(m_folder);
        ASSERT_TRUE(testsupport::makeDirectories(m_folder + L"\\tmp"));
    }

    void TearDown() override {
        if (!HasFailure()) testsupport::removeTree(m_folder);
    }

    void layOut(Layout layout = Layout()) {
        const std::pair<const wchar_t*, const wchar_t*> files[] = {{L"idcard.exe", L"idcard.exe"},
                                                                   {layout.recogn, L"recogn.dll"},
                                                                   {layout.host, L"qx.dll"},
                                                                   {layout.reader, L"trendcote.dll"},
                                                                   {layout.decoder, L"WltRS.dll"}};
        for (const auto& file : files) {
            if (!file.first) continue;
            ASSERT_TRUE(testsupport::copyFileW(idcard::moduleFolder(nullptr) + L"\\" + file.first, m_folder + L"\\" + file.second))
                << "cannot copy " << narrow(file.first) << " from the build's bin folder";
        }
    }

    std::wstring path(const std::wstring& name) const { return m_folder + L"\\" + name; }

    // A card file in the scenario folder; `text` is UTF-8.
    std::wstring cardFile(const std::wstring& name, const std::string& text) {
        const std::wstring file = path(name);
        const HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(h);
        return file;
    }

    std::wstring sampleCard(const char* name) { return ansiToWide(testsupport::sourcePath(std::string("sim/cards/") + name)); }

    std::map<std::wstring, std::wstring> environment() const {
        // RECOGN_SIM_CARD must come only from --card; TEMP/TMP keep the photo
        // files inside the scenario.
        return {{L"RECOGN_SIM_CARD", L""}, {L"TEMP", path(L"tmp")}, {L"TMP", path(L"tmp")}};
    }

    // Runs idcard.exe to its end with standard input kept open until then,
    // or closed at once (as "</dev/null" does).
    enum class Input { Open, Closed };
    RunResult run(const std::vector<std::wstring>& args, Input input = Input::Open) {
        ChildProcess child;
        RunResult result;
        if (!child.start(path(L"idcard.exe"), args, m_folder, environment())) {
            ADD_FAILURE() << "idcard.exe did not start";
            return result;
        }
        if (input == Input::Closed) child.closeInput();
        result.exitCode = child.wait(kRunTimeoutMs);
        result.out = child.output();
        result.err = child.errors();
        return result;
    }

    bool exists(const std::wstring& name) const { return testsupport::fileExistsW(path(name)); }

    // A command with a card file; the service on any free port.
    static std::vector<std::wstring> withCard(const std::wstring& command, const std::wstring& card) {
        if (command == L"serve") return {command, L"--port", L"0", L"--card", card};
        return {command, L"--card", card};
    }

    std::wstring m_folder;
};

// Line "Label:<padding>value" of the text output, or "" when absent.
std::string textValue(const std::string& out, const std::string& label) {
    const std::string start = label + ":";
    size_t at = out.rfind("\n" + start) != std::string::npos ? out.rfind("\n" + start) + 1
                : out.compare(0, start.size(), start) == 0 ? 0
                                                            : std::string::npos;
    if (at == std::string::npos) return "<no " + label + " line>";
    const size_t end = out.find_first_of("\r\n", at);
    std::string line = out.substr(at + start.size(), end == std::string::npos ? std::string::npos : end - at - start.size());
    line.erase(0, line.find_first_not_of(' '));
    return line;
}

// "key": "value" of a JSON output (either spacing), or a marker when absent.
std::string jsonValue(const std::string& out, const std::string& key) {
    for (const char* colon : {"\": \"", "\":\""}) {
        const std::string start = "\"" + key + colon;
        const size_t at = out.find(start);
        if (at == std::string::npos) continue;
        const size_t from = at + start.size();
        return out.substr(from, out.find('"', from) - from);
    }
    return "<no " + key + ">";
}

// A valid 24-bit BMP file of a plausible size.
void expectBmp(const std::wstring& file) {
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "no photo file";
    unsigned char header[54] = {};
    DWORD got = 0;
    ReadFile(h, header, sizeof header, &got, nullptr);
    const DWORD size = GetFileSize(h, nullptr);
    CloseHandle(h);
    ASSERT_EQ(got, sizeof header);
    EXPECT_EQ(header[0], 'B');
    EXPECT_EQ(header[1], 'M');
    auto le32 = [&](int at) {
        return static_cast<long>(header[at] | (header[at + 1] << 8) | (header[at + 2] << 16) | (header[at + 3] << 24));
    };
    EXPECT_EQ(static_cast<DWORD>(le32(2)), size);
    EXPECT_GT(le32(18), 0);  // width
    EXPECT_GT(le32(22), 0);  // height
    EXPECT_EQ(header[28], 24);
    EXPECT_EQ(static_cast<DWORD>(54 + ((le32(18) * 3 + 3) / 4 * 4) * le32(22)), size);
}

// Cards written by the tests, so every field's expected text is known here.
const char kResidentCard[] =
    "[reader]\nconnection = usb\n"
    "[card]\nkind = resident\nname = 张三丰\nsex = 1\nnation = 01\nbirth = 19900102\n"
    "address = 北京市东城区景山前街4号\nnumber = 11010119900102123X\nauthority = 北京市公安局东城分局\n"
    "valid_from = 20150304\nvalid_to = 长期\n";
const char kForeignCard[] =
    "[reader]\nconnection = hid\n"
    "[card]\nkind = foreign\nen_name = \"SMITH,JOHN PAUL\"\nsex = 2\nnumber = USA310085010011\n"
    "nationality = USA\ncn_name = 约翰\nvalid_from = 20200506\nvalid_to = 20300506\nbirth = 19850708\n"
    "card_version = 01\nauthority_code = 1100\n";

// ------------------------------------------------------------------ read

TEST_F(IdcardTest, ReadResidentPrintsEveryFieldAndSavesThePhoto) {
    layOut();
    const RunResult r = run({L"read", L"--card", cardFile(L"resident.ini", kResidentCard)});
    ASSERT_EQ(r.exitCode, kOk) << r.err;
    EXPECT_EQ(r.err, "");  // under code page 936: no warning
    EXPECT_EQ(textValue(r.out, "Card"), "resident identity card");
    EXPECT_EQ(textValue(r.out, "Name"), "张三丰");
    EXPECT_EQ(textValue(r.out, "Sex"), "男");
    EXPECT_EQ(textValue(r.out, "Nation"), "汉");
    EXPECT_EQ(textValue(r.out, "Birth date"), "1990-01-02");
    EXPECT_EQ(textValue(r.out, "Address"), "北京市东城区景山前街4号");
    EXPECT_EQ(textValue(r.out, "ID number"), "11010119900102123X");
    EXPECT_EQ(textValue(r.out, "Issuing authority"), "北京市公安局东城分局");
    EXPECT_EQ(textValue(r.out, "Valid from"), "2015-03-04");
    EXPECT_EQ(textValue(r.out, "Valid to"), "长期");
    EXPECT_EQ(textValue(r.out, "Photo"), "photo.bmp");
    expectBmp(path(L"photo.bmp"));
    // DeinitIdCard removed the decoded photo from the temp folder.
    EXPECT_FALSE(exists(L"tmp\\zp.bmp"));
}

TEST_F(IdcardTest, ReadForeignJsonHasStableKeys) {
    layOut();
    const RunResult r = run({L"read", L"--json", L"--photo", L"照片.bmp", L"--card", cardFile(L"foreign.ini", kForeignCard)});
    ASSERT_EQ(r.exitCode, kOk) << r.err;
    EXPECT_EQ(r.out.front(), '{');
    EXPECT_EQ(jsonValue(r.out, "kind"), "foreign");
    EXPECT_EQ(jsonValue(r.out, "english_name_part1"), "SMITH");
    EXPECT_EQ(jsonValue(r.out, "english_name_part2"), "JOHNPAUL");  // the library drops spaces
    EXPECT_EQ(jsonValue(r.out, "chinese_name"), "约翰");
    EXPECT_EQ(jsonValue(r.out, "sex"), "女");
    EXPECT_EQ(jsonValue(r.out, "nationality"), "USA");
    EXPECT_EQ(jsonValue(r.out, "birth_date"), "1985-07-08");
    EXPECT_EQ(jsonValue(r.out, "card_number"), "USA310085010011");
    EXPECT_EQ(jsonValue(r.out, "issuing_authority_code"), "1100");
    EXPECT_EQ(jsonValue(r.out, "valid_from"), "2020-05-06");
    EXPECT_EQ(jsonValue(r.out, "valid_to"), "2030-05-06");
    EXPECT_EQ(jsonValue(r.out, "card_version"), "01");
    EXPECT_EQ(jsonValue(r.out, "card_type"), "I");
    EXPECT_EQ(jsonValue(r.out, "photo"), "照片.bmp");
    expectBmp(path(L"照片.bmp"));
}

// Both sample cards that ship in simulator/cards, in both output forms.
TEST_F(IdcardTest, SampleCardsReadInTextAndJson) {
    layOut();
    struct Case { const char* file; const char* kindText; const char* kindKey; const char* nameKey; };
    const Case cases[] = {
        {"resident.ini", "resident identity card", "resident", "name"},
        {"foreign.ini", "foreign permanent resident card", "foreign", "chinese_name"},
        {"permit.ini", "residence permit (Hong Kong, Macau, Taiwan)", "permit", "name"},
        {"foreign2023.ini", "foreign permanent resident card (2023)", "foreign2023", "chinese_name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult text = run({L"read", L"--card", sampleCard(c.file), L"--photo", widen(c.kindKey) + L".bmp"});
        ASSERT_EQ(text.exitCode, kOk) << text.err;
        EXPECT_EQ(textValue(text.out, "Card"), c.kindText);
        expectBmp(path(widen(c.kindKey) + L".bmp"));

        const RunResult json = run({L"read", L"--json", L"--card", sampleCard(c.file)});
        ASSERT_EQ(json.exitCode, kOk) << json.err;
        EXPECT_EQ(jsonValue(json.out, "kind"), c.kindKey);
        const std::string name = jsonValue(json.out, c.nameKey);
        EXPECT_FALSE(name.empty());
        EXPECT_NE(text.out.find(name), std::string::npos) << "text and JSON disagree on " << c.nameKey;
        // Dates are joined: YYYY-MM-DD.
        const std::string birth = jsonValue(json.out, "birth_date");
        ASSERT_EQ(birth.size(), 10u) << birth;
        EXPECT_EQ(birth[4], '-');
        EXPECT_EQ(birth[7], '-');
    }
}

// ------------------------------------------------------------------ watch

TEST_F(IdcardTest, WatchJsonLineOfForeignCard) {
    layOut();
    const RunResult r = run({L"watch", L"--json", L"--count", L"1", L"--card", cardFile(L"foreign.ini", kForeignCard)});
    ASSERT_EQ(r.exitCode, kOk) << r.err;
    EXPECT_EQ(r.out,
              "{\"kind\":\"foreign\",\"english_name\":\"SMITH,JOHN PAUL\",\"english_name_part1\":\"SMITH\","
              "\"english_name_part2\":\"JOHNPAUL\",\"chinese_name\":\"约翰\",\"sex\":\"女\",\"sex_code\":\"2\",\"nationality\":\"USA\",\"birth_date\":\"1985-07-08\","
              "\"card_number\":\"USA310085010011\",\"issuing_authority_code\":\"1100\",\"valid_from\":\"2020-05-06\","
              "\"valid_to\":\"2030-05-06\",\"card_version\":\"01\",\"card_type\":\"I\"}\n");
}

// Without a comma in the English name the card's field 1 is empty (and the
// joined record refused); the whole-card record still gives all of it.
TEST_F(IdcardTest, WatchGivesACardWithoutACommaWhole) {
    layOut();
    std::string card = kForeignCard;
    card.replace(card.find("\"SMITH,JOHN PAUL\""), 17, "SMITH");
    const RunResult r = run({L"watch", L"--json", L"--count", L"1", L"--card", cardFile(L"foreign.ini", card)});
    ASSERT_EQ(r.exitCode, kOk) << r.err;
    EXPECT_EQ(r.out.find("{\"kind\":\"foreign\",\"english_name\":\"SMITH\",\"english_name_part1\":\"\","), 0u)
        << r.out;
    EXPECT_EQ(jsonValue(r.out, "chinese_name"), "约翰");
    EXPECT_EQ(jsonValue(r.out, "card_number"), "USA310085010011");
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
}

// The newer kinds from the sample cards, every field; the permit holder's
// name has a character outside GBK, which reaches the output intact.
TEST_F(IdcardTest, ReadNewerKindsGivesEveryField) {
    layOut();
    struct Expected { const char* key; const char* value; };
    const struct {
        const char* file;
        std::vector<Expected> fields;
    } cases[] = {
        {"permit.ini",
         {{"kind", "permit"}, {"name", "陈䶮"}, {"sex", "男"}, {"nation", ""}, {"birth_date", "1992-03-15"},
          {"address", ""}, {"id_number", "810000199203150124"}, {"issuing_authority", "深圳市公安局"},
          {"valid_from", "2021-07-06"}, {"valid_to", "2026-08-19"}, {"card_type", "J"},
          {"pass_number", "H60218473"}, {"issue_count", "01"}}},
        {"foreign2023.ini",
         {{"kind", "foreign2023"}, {"english_name", "FITZGERALD-MONTGOMERY,ALEXANDRA CHARLOTTE ROSE"},
          {"english_name_part1", "FITZGERALD-MONTGOMERY"}, {"english_name_part2", "ALEXANDRACHARLOTTEROSE"},
          {"chinese_name", "费茨杰拉德"}, {"sex", "女"}, {"nationality", "AUS"}, {"birth_date", "1985-09-12"},
          {"card_number", "931036198509120147"}, {"issuing_authority_code", ""}, {"valid_from", "2024-01-15"},
          {"valid_to", "2034-06-27"}, {"card_version", ""}, {"card_type", "Y"}, {"renewal_count", "01"},
          {"previous_card_link", "AUS"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult json = run({L"read", L"--json", L"--card", sampleCard(c.file)});
        ASSERT_EQ(json.exitCode, kOk) << json.err;
        for (const Expected& f : c.fields) EXPECT_EQ(jsonValue(json.out, f.key), f.value) << f.key;
        const RunResult text = run({L"read", L"--card", sampleCard(c.file)});
        ASSERT_EQ(text.exitCode, kOk) << text.err;
        EXPECT_NE(text.out.find(c.fields[1].value), std::string::npos) << text.out;
    }
}

// A ";" inside a field cannot shift the fields after it.
TEST_F(IdcardTest, WatchKeepsASemicolonInsideAField) {
    layOut();
    std::string card = kResidentCard;
    const std::string address = "address = 北京市东城区景山前街4号";
    card.replace(card.find(address), address.size(), "address = \"A;B\"");
    const RunResult r = run({L"watch", L"--json", L"--count", L"1", L"--card", cardFile(L"resident.ini", card)});
    ASSERT_EQ(r.exitCode, kOk) << r.err << r.out;
    EXPECT_EQ(jsonValue(r.out, "address"), "A;B");
    EXPECT_EQ(jsonValue(r.out, "id_number").size(), 18u);
}

TEST_F(IdcardTest, WatchTextLineOfResidentCard) {
    layOut();
    const RunResult r = run({L"watch", L"--count", L"1", L"--card", cardFile(L"resident.ini", kResidentCard)});
    ASSERT_EQ(r.exitCode, kOk) << r.err;
    EXPECT_EQ(r.out,
              "card 1: resident identity card; name=张三丰; sex=男; sex_code=1; nation=汉; nation_code=01; birth_date=1990-01-02; "
              "address=北京市东城区景山前街4号; id_number=11010119900102123X; issuing_authority=北京市公安局东城分局; "
              "valid_from=2015-03-04; valid_to=长期\n");
}

TEST_F(IdcardTest, WatchStopsAtEndOfInput) {
    layOut();
    ChildProcess child;
    ASSERT_TRUE(child.start(path(L"idcard.exe"), {L"watch", L"--card", cardFile(L"resident.ini", kResidentCard)},
                            m_folder, environment()));
    ASSERT_TRUE(child.waitForOutput("\n", kRunTimeoutMs)) << child.errors();
    child.closeInput();
    EXPECT_EQ(child.wait(kRunTimeoutMs), kOk) << child.errors();
    // A resident card left on the reader is reported once.
    EXPECT_EQ(child.output().find("card 2:"), std::string::npos) << child.output();
    EXPECT_EQ(child.output().find("card 1: resident identity card; name=张三丰;"), 0u) << child.output();
}

// The reader moved from USB to HID while watching (the card file edited):
// one line when it is lost, one when it is found again, then the card on it
// is reported again and the watch goes on, as text and as JSON.
TEST_F(IdcardTest, WatchReportsTheReaderLostAndFoundAgain) {
    layOut();
    const struct {
        bool json;
        const char* lost;
        const char* found;
        const char* card;
    } cases[] = {
        {false, "reader lost (usb)\n", "reader found again (hid)\n", "card 2: resident identity card;"},
        {true, "{\"event\":\"reader_lost\",\"connection\":\"usb\",\"port\":null}\n",
         "{\"event\":\"reader_found\",\"connection\":\"hid\",\"port\":null}\n", "\"id_number\""},
    };
    for (const auto& c : cases) {
        const std::wstring card = cardFile(L"moved.ini", kResidentCard);
        std::vector<std::wstring> args = {L"watch", L"--card", card};
        if (c.json) args.push_back(L"--json");
        ChildProcess child;
        ASSERT_TRUE(child.start(path(L"idcard.exe"), args, m_folder, environment()));
        ASSERT_TRUE(child.waitForOutput("\n", kRunTimeoutMs)) << child.errors();
        Sleep(300);  // the simulator looks at the file's time at most every 200 ms
        std::string moved = kResidentCard;
        moved.replace(moved.find("usb"), 3, "hid");
        cardFile(L"moved.ini", moved);
        EXPECT_TRUE(child.waitForOutput(c.found, kRunTimeoutMs)) << child.output();
        const size_t firstCard = child.output().find('\n') + 1;
        EXPECT_TRUE(child.waitForOutput(c.card, kRunTimeoutMs)) << child.output();
        child.closeInput();
        EXPECT_EQ(child.wait(kRunTimeoutMs), kOk) << child.errors();
        const std::string out = child.output();
        // After the first card: the lost line, the found line, the card again.
        EXPECT_EQ(out.find(c.lost), firstCard) << out;
        EXPECT_EQ(out.find(c.found), firstCard + std::strlen(c.lost)) << out;
        EXPECT_NE(out.find(c.card, firstCard + std::strlen(c.lost) + std::strlen(c.found)), std::string::npos) << out;
    }
}

// With --count, the end of standard input does not end the watch: started
// with its input already closed (as from a script, "</dev/null"), every run
// waits for its card and prints it. Repeated, because the end of input used
// to race the first card.
TEST_F(IdcardTest, WatchWithCountIgnoresEndOfInput) {
    layOut();
    const std::wstring card = cardFile(L"resident.ini", kResidentCard);
    const int kRuns = 24;
    int printed = 0;
    for (int run_ = 1; run_ <= kRuns; ++run_) {
        const RunResult r = run({L"watch", L"--count", L"1", L"--card", card}, Input::Closed);
        EXPECT_EQ(r.exitCode, kOk) << "run " << run_ << ": " << r.err;
        if (r.out.find("card 1: resident identity card; name=张三丰;") == 0) ++printed;
        else ADD_FAILURE() << "run " << run_ << " printed: '" << r.out << "'";
    }
    EXPECT_EQ(printed, kRuns);
}

// ------------------------------------------------------------------ failures

TEST_F(IdcardTest, ExitCodeNamesEachFailure) {
    layOut();
    // Without a card file the simulated reader answers on USB with no card on it.
    const std::wstring noPhoto = cardFile(L"no-photo.ini", std::string(kResidentCard) + "photo = none\n");
    const std::wstring resident = cardFile(L"resident.ini", kResidentCard);
    struct Case {
        std::vector<std::wstring> args;
        int exitCode;
        const char* message;  // part of standard error
    };
    const Case cases[] = {
        {{L"frobnicate"}, kBadArgument, "unknown command"},
        {{L"read", L"--count", L"2"}, kBadArgument, "--count"},
        {{L"watch", L"--count", L"0"}, kBadArgument, "--count"},
        {{L"read", L"--card", path(L"missing.ini")}, kBadArgument, "card file not found"},
        {{L"read"}, kNoCard, "no card on the reader"},
        {{L"read", L"--card", noPhoto}, kPhotoFailed, "photo was not saved"},
        {{L"read", L"--card", resident, L"--photo", path(L"no\\such\\folder\\p.bmp")}, kPhotoFailed, "cannot write"},
    };
    for (const Case& c : cases) {
        std::wstring shown;
        for (const std::wstring& a : c.args) shown += a + L" ";
        SCOPED_TRACE(narrow(shown));
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.exitCode == kPhotoFailed) EXPECT_EQ(textValue(r.out, "Name"), "张三丰");  // fields still printed
        else EXPECT_EQ(r.out, "");
    }
}

// No reader attached: InitIdCard fails although both libraries are there,
// which idcard.exe reports as no reader, for both commands.
TEST_F(IdcardTest, NoReaderFound) {
    layOut();
    const std::wstring unplugged = cardFile(L"unplugged.ini", "[reader]\nconnection = none\n");
    for (const wchar_t* command : {L"read", L"watch"}) {
        SCOPED_TRACE(narrow(command));
        const RunResult r = run({command, L"--card", unplugged});
        EXPECT_EQ(r.exitCode, kNoReader) << r.err;
        EXPECT_NE(r.err.find("no card reader found"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Each file idcard.exe needs, left out in turn: one line on standard error
// names it, and the exit code tells which.
TEST_F(IdcardTest, MissingFileIsNamedInOneLine) {
    Layout noRecogn, notRecogn, noHost, notHost, noReader, noDecoder, noVendor;
    noRecogn.recogn = nullptr;
    notRecogn.recogn = L"WltRS.dll";  // a DLL without the seven exports
    noHost.host = nullptr;
    notHost.host = L"WltRS.dll";  // a DLL without the six functions recogn.dll imports
    noReader.reader = nullptr;
    noDecoder.decoder = nullptr;
    noVendor.reader = noVendor.decoder = nullptr;
    struct Case {
        const char* name;
        Layout layout;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"no recogn.dll", noRecogn, kRecognMissing, "recogn.dll is missing"},
        {"another DLL as recogn.dll", notRecogn, kRecognMissing, "lacks the export InitIdCard"},
        {"no qx.dll", noHost, kHostLibraryMissing, "qx.dll, the host library that recogn.dll imports, is missing"},
        {"another DLL as qx.dll", notHost, kHostLibraryMissing, "qx.dll lacks qxWriteInfo, one of the six functions"},
        {"no trendcote.dll", noReader, kLibraryMissing, "trendcote.dll is missing"},
        {"no WltRS.dll", noDecoder, kLibraryMissing, "WltRS.dll is missing"},
        {"neither vendor DLL", noVendor, kLibraryMissing, "trendcote.dll is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::removeTree(m_folder);
        ASSERT_TRUE(testsupport::makeDirectories(m_folder + L"\\tmp"));
        layOut(c.layout);
        // The service stops at start with the same line and code.
        for (const wchar_t* command : {L"read", L"watch", L"serve"}) {
            SCOPED_TRACE(narrow(command));
            const RunResult r = run(withCard(command, cardFile(L"resident.ini", kResidentCard)));
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
            EXPECT_EQ(r.err.find("idcard: "), 0u) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

// Sets the machine field of a PE file's header, as a build for another
// machine has it.
bool setMachine(const std::wstring& file, WORD machine) {
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    IMAGE_DOS_HEADER dos = {};
    DWORD done = 0;
    bool ok = ReadFile(h, &dos, sizeof dos, &done, nullptr) && done == sizeof dos;
    LARGE_INTEGER at = {};
    at.QuadPart = dos.e_lfanew + 4;  // after the "PE\0\0" signature
    ok = ok && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && WriteFile(h, &machine, sizeof machine, &done, nullptr) &&
         done == sizeof machine;
    CloseHandle(h);
    return ok;
}

// The whole of a file, raw; "" when it cannot be read.
std::string readBytes(const std::wstring& file) {
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes(GetFileSize(h, nullptr), '\0');
    DWORD got = 0;
    const bool ok = bytes.empty() || (ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                                      got == bytes.size());
    CloseHandle(h);
    return ok ? bytes : std::string();
}

bool writeBytes(const std::wstring& file, const std::string& bytes) {
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
    CloseHandle(h);
    return ok;
}

// A DLL damaged as a copy cut short is: its headers whole (the right
// machine), its sections not.
bool cutShort(const std::wstring& file) {
    const std::string bytes = readBytes(file);
    return bytes.size() > 4096 && writeBytes(file, bytes.substr(0, 4096));
}

// A DLL whose own dependency is missing: its import of KERNEL32.dll renamed
// to a DLL that is nowhere.
bool importMissingDll(const std::wstring& file) {
    std::string bytes = readBytes(file);
    size_t at = std::string::npos;
    for (const char* name : {"KERNEL32.dll", "kernel32.dll", "KERNEL32.DLL"})
        if ((at = bytes.find(name)) != std::string::npos) break;
    if (at == std::string::npos) return false;
    bytes.replace(at, 12, "NOSUCH99.dll");
    return writeBytes(file, bytes);
}

#if defined(_WIN64)
const WORD kOtherMachine = IMAGE_FILE_MACHINE_I386;
const char kOwnBits[] = "64-bit";
const char kOtherBits[] = "32-bit";
#else
const WORD kOtherMachine = IMAGE_FILE_MACHINE_AMD64;
const char kOwnBits[] = "32-bit";
const char kOtherBits[] = "64-bit";
#endif

// Each DLL of the other bitness cannot load into this process: it is named
// as such, with both bitnesses, before anything loads it (a maker's library
// before InitIdCard, which could only fail as "no reader"), where the
// loader's own text would be error 193 with an unfilled "%1".
TEST_F(IdcardTest, LibraryOfTheOtherBitnessIsNamed) {
    const std::string other = std::string("is a ") + kOtherBits + " DLL, and this ";
    const struct {
        const wchar_t* name;
        int exitCode;
        std::string start, message;
    } cases[] = {
        {L"trendcote.dll", kLibraryMissing, "idcard: trendcote.dll beside recogn.dll", other + "recogn.dll is " + kOwnBits},
        {L"WltRS.dll", kLibraryMissing, "idcard: WltRS.dll beside recogn.dll", other + "recogn.dll is " + kOwnBits},
        {L"recogn.dll", kRecognMissing, "idcard: recogn.dll in ", other + "idcard.exe is " + kOwnBits},
        {L"qx.dll", kHostLibraryMissing, "idcard: ", "qx.dll, the host library that recogn.dll imports, " + other +
                                                        "idcard.exe and recogn.dll are " + kOwnBits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        testsupport::removeTree(m_folder);
        ASSERT_TRUE(testsupport::makeDirectories(m_folder + L"\\tmp"));
        layOut();
        ASSERT_TRUE(setMachine(path(c.name), kOtherMachine));
        for (const wchar_t* command : {L"read", L"serve"}) {
            SCOPED_TRACE(narrow(command));
            const RunResult r = run(withCard(command, cardFile(L"resident.ini", kResidentCard)));
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
            EXPECT_EQ(r.err.find(c.start), 0u) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

// A maker's library that is there and of this bitness but does not load
// (damaged, or a DLL it needs missing) fails InitIdCard as no reader would:
// the file and the system's reason are named instead (exit 3), and the
// service does not start on it either.
TEST_F(IdcardTest, VendorLibraryThatDoesNotLoadIsNamed) {
    const struct {
        const char* name;
        const wchar_t* file;
        bool (*damage)(const std::wstring&);
        const char* what;
    } cases[] = {
        {"reader library cut short", L"trendcote.dll", cutShort, "the card reader library "},
        {"reader library's dependency missing", L"trendcote.dll", importMissingDll, "the card reader library "},
        {"photo decoder cut short", L"WltRS.dll", cutShort, "the photo decoder "},
        {"photo decoder's dependency missing", L"WltRS.dll", importMissingDll, "the photo decoder "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::removeTree(m_folder);
        ASSERT_TRUE(testsupport::makeDirectories(m_folder + L"\\tmp"));
        layOut();
        ASSERT_TRUE(c.damage(path(c.file)));
        for (const wchar_t* command : {L"read", L"watch", L"serve"}) {
            SCOPED_TRACE(narrow(command));
            const RunResult r = run(withCard(command, cardFile(L"resident.ini", kResidentCard)));
            EXPECT_EQ(r.exitCode, kLibraryMissing) << r.err;
            EXPECT_EQ(r.err.find("idcard: " + std::string(c.what) + narrow(path(c.file)) + " does not load (error "), 0u)
                << r.err;
            EXPECT_EQ(r.err.find("%1"), std::string::npos) << "the system's text unfilled: " << r.err;
            EXPECT_EQ(r.err.find("no card reader found"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

// The card file edited while watch or serve runs: a file the simulated
// reader refuses gives one line with its reason and line number (the reader
// keeps the card it had), and one line when the file is right again.
TEST_F(IdcardTest, CardFileBrokenWhileRunningIsReported) {
    layOut();
    const std::string broken = "[card]\nkind = resident\nnmae = x\n";
    const std::string refused = "refused the edited card file and keeps the card it had: ";
    const std::string again = "took the card file again: ";
    // How often `part` is in `text`.
    auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    for (const wchar_t* command : {L"watch", L"serve"}) {
        SCOPED_TRACE(narrow(command));
        const std::wstring card = cardFile(L"running.ini", kResidentCard);
        const std::string prefix = command == std::wstring(L"serve") ? "idcard serve: the simulated reader "
                                                                      : "idcard: the simulated reader ";
        const std::string refusedLine = prefix + refused + narrow(card) + ": line 3: unknown key 'nmae' in [card]\n";
        const std::string againLine = prefix + again + narrow(card) + "\n";
        ChildProcess child;
        ASSERT_TRUE(child.start(path(L"idcard.exe"), withCard(command, card), m_folder, environment()));
        // A card, or where the service listens: on a machine with a busy
        // connection table the service's start has taken over a minute.
        ASSERT_TRUE(child.waitForOutput("\n", kServeStartMs)) << child.errors();
        Sleep(300);  // the simulator looks at the file's time at most every 200 ms
        cardFile(L"running.ini", broken);
        EXPECT_TRUE(child.waitForErrors(refusedLine, kRunTimeoutMs)) << child.errors();
        Sleep(300);
        cardFile(L"running.ini", kResidentCard);
        EXPECT_TRUE(child.waitForErrors(againLine, kRunTimeoutMs)) << child.errors();
        Sleep(600);  // a second report of either would have come by now
        const std::string err = child.errors();
        EXPECT_EQ(count(err, refused), 1) << err;
        EXPECT_EQ(count(err, again), 1) << err;
        EXPECT_LT(err.find(refusedLine), err.find(againLine)) << err;
        if (command == std::wstring(L"watch")) {
            child.closeInput();
            EXPECT_EQ(child.wait(kRunTimeoutMs), kOk) << child.errors();
            // The card it kept was reported once.
            EXPECT_EQ(child.output().find("card 2:"), std::string::npos) << child.output();
        }
    }
}

// A card file the simulated reader refuses is reported with its reason and
// line, not as a missing card; the file stays as written.
TEST_F(IdcardTest, RefusedCardFileIsReportedWithItsLine) {
    layOut();
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const std::string residentInGbk =  // "name = " then 张三 in GBK
        "[card]\nkind = resident\nname = \xD5\xC5\xC8\xFD\n";
    const Case cases[] = {
        {"unknown key", "[card]\nkind = resident\nnmae = x\n", "line 3: unknown key 'nmae' in [card]"},
        {"saved as GBK", residentInGbk, "line 3: value of 'name' is not UTF-8"},
        {"broken section", "[reader\nconnection = usb\n", "line 1: malformed section header"},
        {"com without port", "; serial reader\n[reader]\nconnection = com\n", "line 3: connection = com needs a port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = cardFile(L"broken.ini", c.text);
        for (const wchar_t* command : {L"read", L"watch", L"serve"}) {
            SCOPED_TRACE(narrow(command));
            const RunResult r = run(withCard(command, file));
            EXPECT_EQ(r.exitCode, kBadCardFile) << r.err;
            EXPECT_NE(r.err.find("refused the card file"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("broken.ini: " + std::string(c.message)), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

// A card file caught while its writer still writes it (open to others,
// half written) is not reported as refused: it changes by the next look,
// and then loads.
TEST_F(IdcardTest, CardFileCaughtWhileWrittenIsNotReported) {
    layOut();
    const std::wstring card = cardFile(L"written.ini", kResidentCard);
    ChildProcess child;
    ASSERT_TRUE(child.start(path(L"idcard.exe"), {L"watch", L"--card", card}, m_folder, environment()));
    ASSERT_TRUE(child.waitForOutput("\n", kRunTimeoutMs)) << child.errors();
    Sleep(300);
    // The new version a few bytes at a time for about a second, held open
    // meanwhile, as a slow writer does: the watch looks several times.
    const HANDLE h = CreateFileW(card.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string text = kForeignCard;
    text.replace(text.find("hid"), 3, "usb");  // the reader stays where it is
    const size_t step = text.size() / 50 + 1;
    for (size_t at = 0; at < text.size(); at += step) {
        DWORD written = 0;
        WriteFile(h, text.data() + at, static_cast<DWORD>(std::min(step, text.size() - at)), &written, nullptr);
        Sleep(20);
    }
    CloseHandle(h);
    EXPECT_TRUE(child.waitForOutput("card 2: foreign permanent resident card;", kRunTimeoutMs)) << child.output();
    child.closeInput();
    EXPECT_EQ(child.wait(kRunTimeoutMs), kOk) << child.errors();
    EXPECT_EQ(child.errors().find("refused"), std::string::npos) << child.errors();
}

TEST_F(IdcardTest, HelpListsTheExitCodes) {
    layOut();
    const RunResult r = run({L"--help"});
    ASSERT_EQ(r.exitCode, kOk);
    for (const char* line : {"  2  bad argument", "  3  trendcote.dll", "  4  no reader", "  5  no card", "  6  read:",
                             "  7  recogn.dll", "  8  qx.dll", "  9  simulated reader only"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

}  // namespace
