// qx_test.cpp - the reference host library qx.dll: log lines in the capture
// and in the log file (settings, qx.ini edits, the file kept open across
// changes of name and moves), qxTakeLog's buffer rules, logging from many threads,
// BMP loading (24-bit and 8-bit, both row orders), bitmaps made from the
// images, rejection of broken files, and the load/release counts.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qx_api.h"
#include "qx_capture.h"

namespace {

// ---- helpers: capture, files, environment ----

struct Captured {
    // Parsed from the digits before the first tab of a captured line.
    int level;
    // What follows that tab, without the line's closing '\n'.
    std::string text;
};

// Everything captured so far, oldest first; the capture is empty afterwards.
std::vector<Captured> takeAll() {
    std::vector<Captured> lines;
    std::string all;
    // Far larger than one captured line (text is cut at 4095 bytes), so qxTakeLog does not have to
    // shorten a line to fit here.
    std::vector<char> buffer(64 * 1024);
    // A call takes only the whole lines that fit, so it is repeated until it returns 0. The count
    // leaves out the terminating NUL, hence the append by length.
    for (int n; (n = qxTakeLog(buffer.data(), static_cast<int>(buffer.size()))) > 0;) all.append(buffer.data(), n);
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) {
        // Only the first tab separates level from text; later tabs belong to the text.
        const size_t tab = line.find('\t');
        // With no tab, substr(0, npos) hands the whole line to atoi and the text stays empty.
        lines.push_back({std::atoi(line.substr(0, tab).c_str()), tab == std::string::npos ? "" : line.substr(tab + 1)});
    }
    return lines;
}

// Builds a name but creates nothing. The process id keeps parallel test programs apart and the
// counter keeps calls apart, as in "qx_test_1234_1_log.txt". The counter has no lock, so call this
// from the test's main thread.
std::string tempName(const std::string& stem) {
    static int counter = 0;
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "qx_test_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter) +
           "_" + stem;
}

// Binary mode keeps the CRLF pairs that fileLines looks for. A file that cannot be opened reads as
// an empty string, so tests can treat "not created" and "no lines" alike.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces the content of an existing file. Binary mode matters for images: text mode would turn a
// 0x0A pixel byte into two bytes.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The lines of a log file, each without its CRLF; a line not ending in CRLF
// is kept with a marker so a torn write shows up.
std::vector<std::string> fileLines(const std::string& path) {
    const std::string all = readFile(path);
    std::vector<std::string> lines;
    size_t start = 0;
    // A file that ends in CRLF gives no extra empty entry: for "a\r\nb\r\n" start goes 0, 3, 6,
    // and 6 is the size.
    while (start < all.size()) {
        const size_t end = all.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("<torn>" + all.substr(start));
            break;
        }
        lines.push_back(all.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Sets or removes (value null) an environment variable for one scope.
class EnvVar {
public:
    // Keeps just the pointer to the name, so the name must outlive the object; the tests pass
    // literals.
    EnvVar(const char* name, const char* value) : name_(name) { SetEnvironmentVariableA(name, value); }
    // Removes the variable instead of restoring an earlier value, so scopes for the same name must
    // not be nested.
    ~EnvVar() { SetEnvironmentVariableA(name_, nullptr); }

private:
    const char* name_;
};

// Every test starts with an empty capture and no log setting from outside.
class QxLog : public ::testing::Test {
protected:
    // The capture belongs to the loaded library and outlives a single test, so what earlier tests
    // left is drained before the first line is written.
    void SetUp() override {
        SetEnvironmentVariableA("QX_LOG_FILE", nullptr);
        SetEnvironmentVariableA("QX_LOG_LEVEL", nullptr);
        takeAll();
    }
    // Clears the settings again because some tests set them directly, without EnvVar. Deleting a
    // name that was never created just fails, and the result is ignored.
    void TearDown() override {
        SetEnvironmentVariableA("QX_LOG_FILE", nullptr);
        SetEnvironmentVariableA("QX_LOG_LEVEL", nullptr);
        for (const std::string& f : files_) DeleteFileA(f.c_str());
    }
    // Notes the name before the file exists, so the file is removed even when an ASSERT ends the
    // test early.
    std::string logFile() {
        files_.push_back(tempName("log.txt"));
        return files_.back();
    }

private:
    std::vector<std::string> files_;
};

// ---- the capture ----

TEST_F(QxLog, CaptureKeepsFormattedTextAndLevel) {
    qxWriteInfo(4, "(%s) %s", "QXIdCardImpl::Init", "temp path ok");
    qxWriteInfo(2, "(%s)id card image not exist! %s", "QXIdCardImpl::getPic", "C:\\t\\zp.wlt");
    qxWriteInfo(1, "(%s) %s %s", "tag", "\xb6\xc1\xbf\xa8\xca\xa7\xb0\xdc", "x");  // GBK bytes pass unchanged
    qxWriteInfo(9, "(%s) above every filter", "tag");                            // captured whatever the filter
    qxWriteInfo(4, "no arguments");
    const auto lines = takeAll();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].level, 4);
    EXPECT_EQ(lines[0].text, "(QXIdCardImpl::Init) temp path ok");
    EXPECT_EQ(lines[1].level, 2);
    EXPECT_EQ(lines[1].text, "(QXIdCardImpl::getPic)id card image not exist! C:\\t\\zp.wlt");
    EXPECT_EQ(lines[2].level, 1);
    EXPECT_EQ(lines[2].text, "(tag) \xb6\xc1\xbf\xa8\xca\xa7\xb0\xdc x");
    EXPECT_EQ(lines[3].level, 9);
    EXPECT_EQ(lines[4].text, "no arguments");
}

TEST_F(QxLog, LineBreaksInsideTextBecomeSpaces) {
    // Each break character is replaced on its own, so "\r\n" becomes two spaces and the length
    // stays the same. One call must stay one line, since takeAll splits the capture at '\n'.
    qxWriteInfo(4, "(%s) %s", "tag", "one\r\ntwo\nthree");
    const auto lines = takeAll();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "(tag) one  two three");
}

TEST_F(QxLog, OverlongTextIsCutNotOverrun) {
    const std::string huge(20000, 'x');
    const std::string file = logFile();
    EnvVar env("QX_LOG_FILE", file.c_str());
    qxWriteInfo(4, "(%s) %s", "tag", huge.c_str());
    // Written after the cut line to show that the cut leaves the next line whole, in the capture
    // and in the file.
    qxWriteInfo(4, "(%s) after", "tag");
    const auto lines = takeAll();
    ASSERT_EQ(lines.size(), 2u);
    // The limit counts the formatted text with its prefix: 6 bytes of "(tag) " and 4089 of 'x'.
    EXPECT_EQ(lines[0].text.size(), 4095u);
    EXPECT_EQ(lines[0].text.substr(0, 8), "(tag) xx");
    EXPECT_EQ(lines[1].text, "(tag) after");
    const auto written = fileLines(file);
    ASSERT_EQ(written.size(), 2u);
    // The sample stamp serves only for its length: 24 bytes of time and space plus 4 of "[4] ", so
    // the line has 28 + 4095 = 4123 bytes.
    EXPECT_EQ(written[0].size(), std::string("2026-01-01 00:00:00.000 [4] ").size() + 4095u);
}

TEST_F(QxLog, NullFormatGivesEmptyLine) {
    // The call still counts as a line and keeps its level.
    qxWriteInfo(2, nullptr);
    const auto lines = takeAll();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].text, "");
}

TEST_F(QxLog, CaptureKeepsOnlyTheLatestLines) {
    const int kept = 20000;
    for (int i = 0; i < kept + 7; ++i) qxWriteInfo(4, "(%s) %d", "n", i);
    const auto lines = takeAll();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kept));
    EXPECT_EQ(lines.front().text, "(n) 7");
    EXPECT_EQ(lines.back().text, "(n) " + std::to_string(kept + 6));
}

// ---- qxTakeLog's buffer rules ----

struct TakeCase {
    // Capacity passed to qxTakeLog; it includes the terminating NUL, so at most size - 1 bytes of
    // text fit.
    int size;
    std::string first;  // what the first call returns
    std::string rest;   // what is left for later calls
};

// GoogleTest finds this by overload and shows the size in a failure message instead of the raw
// bytes of the struct.
void PrintTo(const TakeCase& c, std::ostream* os) { *os << "size " << c.size; }

class QxTakeLog : public QxLog, public ::testing::WithParamInterface<TakeCase> {};

// Lines "4\ta\n" (4 bytes), "4\tbb\n" (5), "4\tccc\n" (6).
TEST_P(QxTakeLog, TakesWholeLinesThatFit) {
    const TakeCase& c = GetParam();
    qxWriteInfo(4, "a");
    qxWriteInfo(4, "bb");
    qxWriteInfo(4, "ccc");
    // Eight extra bytes filled with '#' stand behind the size the library is told about, so a
    // write past the end shows up without damaging other memory.
    std::vector<char> buffer(c.size + 8, '#');
    const int n = qxTakeLog(buffer.data(), c.size);
    EXPECT_EQ(n, static_cast<int>(c.first.size()));
    // Reads up to the first NUL, so this also checks that the result is terminated, even in the
    // size 1 case where no line is taken.
    EXPECT_EQ(std::string(buffer.data()), c.first);
    EXPECT_EQ(buffer[c.size], '#') << "wrote past size";
    std::string rest;
    // Puts the parsed lines back into the raw "level, tab, text, newline" form so they compare
    // with the table.
    for (const auto& l : takeAll()) rest += std::to_string(l.level) + "\t" + l.text + "\n";
    EXPECT_EQ(rest, c.rest);
}

// The three lines take 4 + 5 + 6 = 15 bytes, 16 with the NUL. Size 15 leaves room for 14, so two
// lines (9 bytes) go; size 10 is the exact fit for those two, and 9 drops back to one. At size 4
// only 3 bytes are usable: the line comes out as "4\t\n" and counts as taken, so its "a" does not
// return in a later call.
INSTANTIATE_TEST_SUITE_P(Sizes, QxTakeLog,
                         ::testing::Values(TakeCase{100, "4\ta\n4\tbb\n4\tccc\n", ""},
                                           TakeCase{16, "4\ta\n4\tbb\n4\tccc\n", ""},  // exactly size-1
                                           TakeCase{15, "4\ta\n4\tbb\n", "4\tccc\n"},
                                           TakeCase{10, "4\ta\n4\tbb\n", "4\tccc\n"},
                                           TakeCase{9, "4\ta\n", "4\tbb\n4\tccc\n"},
                                           TakeCase{5, "4\ta\n", "4\tbb\n4\tccc\n"},
                                           // The first line alone does not fit: cut, still ends in '\n'.
                                           TakeCase{4, "4\t\n", "4\tbb\n4\tccc\n"},
                                           TakeCase{2, "\n", "4\tbb\n4\tccc\n"},
                                           // No room at all: nothing is taken.
                                           TakeCase{1, "", "4\ta\n4\tbb\n4\tccc\n"}));

TEST_F(QxLog, TakeWithoutBufferTakesNothing) {
    qxWriteInfo(4, "kept");
    EXPECT_EQ(qxTakeLog(nullptr, 100), 0);
    char one[4] = "zz";
    EXPECT_EQ(qxTakeLog(one, 0), 0);
    // With size 0 not even a terminator may be written, so the old content has to survive.
    EXPECT_STREQ(one, "zz");
    EXPECT_EQ(qxTakeLog(one, -5), 0);
    const auto lines = takeAll();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "kept");
}

TEST_F(QxLog, TakeOnEmptyCaptureReturnsZeroAndEmptyString) {
    char buffer[16];
    // Filled with a non-zero byte, so a NUL at the front can only come from the call.
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(qxTakeLog(buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], '\0');
}

// ---- the log file ----

struct FilterCase {
    const char* setting;  // QX_LOG_LEVEL, null: not set
    std::set<int> written;
};

// Streaming a null char pointer is undefined behaviour, so the unset case gets a text of its own.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << "QX_LOG_LEVEL=" << (c.setting ? c.setting : "(unset)"); }

class QxLogFilter : public QxLog, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(QxLogFilter, FileGetsLinesAtOrBelowTheLevel) {
    const FilterCase& c = GetParam();
    const std::string file = logFile();
    EnvVar envFile("QX_LOG_FILE", file.c_str());
    // A null setting makes EnvVar remove the variable, which tests the default rather than an
    // empty value.
    EnvVar envLevel("QX_LOG_LEVEL", c.setting);
    // The level is also written into the text, so the file's own "[n]" field can be checked
    // against the call that produced it.
    for (int level = 0; level <= 6; ++level) qxWriteInfo(level, "(%s) level %d", "QXIdCardImpl::Init", level);

    std::set<int> seen;
    // regex_match needs the whole line to fit, so a line marked "<torn>" by fileLines, or two
    // lines run together, fails here.
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(\d+)\] \(QXIdCardImpl::Init\) level (\d+))");
    for (const std::string& line : fileLines(file)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        EXPECT_EQ(m[1], m[2]);
        seen.insert(std::stoi(m[1]));
    }
    // For setting -1 the set is empty: even level 0 is above the limit, and a log file that was
    // not created reads as no lines.
    EXPECT_EQ(seen, c.written);
    EXPECT_EQ(takeAll().size(), 7u) << "the capture ignores the filter";
}

// Blanks around a number are accepted, but "3x" is refused as a whole and gives the default 4, not
// 3.
INSTANTIATE_TEST_SUITE_P(Levels, QxLogFilter,
                         ::testing::Values(FilterCase{nullptr, {0, 1, 2, 3, 4}},  // default 4
                                           FilterCase{"2", {0, 1, 2}},
                                           FilterCase{"6", {0, 1, 2, 3, 4, 5, 6}},
                                           FilterCase{"-1", {}},
                                           FilterCase{" 1 ", {0, 1}},
                                           FilterCase{"abc", {0, 1, 2, 3, 4}},   // not a number: default
                                           FilterCase{"3x", {0, 1, 2, 3, 4}}));

TEST_F(QxLog, FileAppendsBytesAsGivenWithCrlf) {
    const std::string file = logFile();
    // Content from before the first log line, to show that the library appends and does not
    // truncate.
    writeFile(file, {'o', 'l', 'd', '\r', '\n'});
    EnvVar env("QX_LOG_FILE", file.c_str());
    qxWriteInfo(4, "(%s) %s", "tag", "\xd5\xc5\xc8\xfd");
    const auto lines = fileLines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "old");
    // Skips the time stamp: 23 characters of "YYYY-MM-DD hh:mm:ss.mmm" and one space. The other
    // tests use the same 24.
    EXPECT_EQ(lines[1].substr(24), "[4] (tag) \xd5\xc5\xc8\xfd");
}

TEST_F(QxLog, EmptyOrUnwritableFileSettingWritesNoFileButCaptures) {
    {
        EnvVar env("QX_LOG_FILE", "");
        qxWriteInfo(4, "(%s) a", "tag");
    }
    {
        // The folder in this path does not exist, so opening the file must fail; the line still
        // has to reach the capture.
        const std::string bad = tempName("no_such_dir\\log.txt");
        EnvVar env("QX_LOG_FILE", bad.c_str());
        qxWriteInfo(4, "(%s) b", "tag");
        EXPECT_EQ(GetFileAttributesA(bad.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_EQ(takeAll().size(), 2u);
}

// A private copy of qx.dll in a private folder, with its own qx.ini, so other
// test programs sharing bin see none.
class PrivateQx {
public:
    // Loading the same path again would give the module already in the process, so the DLL is
    // copied under another name to get separate global state. The checks are EXPECT because ASSERT
    // returns from the function and cannot be used in a constructor; a test must therefore check
    // write for null before calling it.
    explicit PrivateQx(const std::string& ini) : dir_(tempName("ini_dir")) {
        char own[MAX_PATH] = {};
        // Finds the library this test program already has loaded; GetModuleHandleA adds no
        // reference, so there is nothing to free.
        EXPECT_GT(GetModuleFileNameA(GetModuleHandleA("qx.dll"), own, MAX_PATH), 0u);
        EXPECT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
        EXPECT_TRUE(CopyFileA(own, path("qx_copy.dll").c_str(), FALSE));
        // Written before the library is loaded, so the copy finds its settings whenever it first
        // looks.
        writeIni(ini);
        module_ = LoadLibraryA(path("qx_copy.dll").c_str());
        EXPECT_NE(module_, nullptr);
        if (module_ != nullptr) {
            write = reinterpret_cast<decltype(&qxWriteInfo)>(
                reinterpret_cast<void*>(GetProcAddress(module_, "qxWriteInfo")));
        }
        EXPECT_NE(write, nullptr);
    }
    ~PrivateQx() {
        // Unload first: Windows will not delete a DLL that is still loaded.
        if (module_ != nullptr) FreeLibrary(module_);
        // RemoveDirectoryA works only on an empty folder, so a test that makes the copy write
        // another file name has to add it to this list.
        for (const char* name : {"from_ini.log", "other.log", "qx.ini", "qx_copy.dll"}) DeleteFileA(path(name).c_str());
        RemoveDirectoryA(dir_.c_str());
    }
    std::string path(const char* name) const { return dir_ + "\\" + name; }
    // Replaces the whole file. The stream closes on return, so the text is on disk before the
    // caller logs its next line.
    void writeIni(const std::string& text) const {
        std::ofstream out(path("qx.ini"), std::ios::binary | std::ios::trunc);
        out << text;
    }

    // The copy's own qxWriteInfo, null if loading or lookup failed. It is valid only while this
    // object lives, since the destructor unloads the code.
    decltype(&qxWriteInfo) write = nullptr;

private:
    std::string dir_;
    HMODULE module_ = nullptr;
};

// Longer than the library's once-a-second look at qx.ini and the log file.
void waitPastRecheck() { Sleep(1100); }

TEST_F(QxLog, IniBesideTheLibrarySetsFileAndLevel) {
    PrivateQx qx("[log]\r\nfile=from_ini.log\r\nlevel=2\r\n");  // relative: beside the library
    ASSERT_NE(qx.write, nullptr);
    // SetUp has removed both environment variables, which is what lets the ini decide here.
    qx.write(2, "(%s) kept", "ini");
    qx.write(4, "(%s) filtered", "ini");
    {
        EnvVar level("QX_LOG_LEVEL", "4");  // the environment wins over the ini, key by key
        qx.write(4, "(%s) env level", "ini");
    }
    const auto lines = fileLines(qx.path("from_ini.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(24), "[2] (ini) kept");
    EXPECT_EQ(lines[1].substr(24), "[4] (ini) env level");
    EXPECT_TRUE(takeAll().empty()) << "the copy has its own capture";
}

// qx.ini is not read for every line, but an edit is seen within a second:
// a new level and a new file name.
TEST_F(QxLog, IniEditTakesEffectWithinASecond) {
    PrivateQx qx("[log]\r\nfile=from_ini.log\r\nlevel=2\r\n");
    ASSERT_NE(qx.write, nullptr);
    // Logs once under the old settings, so the later edit is a change the running library has to
    // notice and not its first reading of the file.
    qx.write(4, "(%s) filtered", "ini");
    qx.writeIni("[log]\r\nfile=other.log\r\nlevel=4\r\n");
    waitPastRecheck();
    qx.write(4, "(%s) after the edit", "ini");
    // The one line written before the edit was above level 2, so the old file has no lines,
    // whether or not it was created.
    EXPECT_TRUE(fileLines(qx.path("from_ini.log")).empty());
    const auto lines = fileLines(qx.path("other.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(24), "[4] (ini) after the edit");
}

// The file stays open between lines, but follows the setting: each line goes
// to the file named when it is written.
TEST_F(QxLog, EachLineGoesToTheFileThenNamed) {
    const std::string first = logFile();
    const std::string second = logFile();
    // Set directly rather than through EnvVar because the value changes several times in one
    // scope; TearDown removes it.
    SetEnvironmentVariableA("QX_LOG_FILE", first.c_str());
    qxWriteInfo(4, "(%s) one", "tag");
    SetEnvironmentVariableA("QX_LOG_FILE", second.c_str());
    qxWriteInfo(4, "(%s) two", "tag");
    SetEnvironmentVariableA("QX_LOG_FILE", "");
    qxWriteInfo(4, "(%s) none", "tag");
    // Going back to the first name must append: "one" still has to be there in front of "three".
    SetEnvironmentVariableA("QX_LOG_FILE", first.c_str());
    qxWriteInfo(4, "(%s) three", "tag");
    const auto lines = fileLines(first);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(24), "[4] (tag) one");
    EXPECT_EQ(lines[1].substr(24), "[4] (tag) three");
}

// Log rotation: the file moved away while the host runs; the lines that
// follow within a second may still reach it, later ones start a new file.
TEST_F(QxLog, MovedFileIsStartedAfreshWithinASecond) {
    const std::string file = logFile();
    // Taken from logFile too, so the renamed file is deleted at the end although the library is
    // never told its name.
    const std::string moved = logFile();
    EnvVar env("QX_LOG_FILE", file.c_str());
    qxWriteInfo(4, "(%s) before", "tag");
    // The rename has to succeed although the library may still hold the file open, so its handle
    // must not block it.
    ASSERT_TRUE(MoveFileA(file.c_str(), moved.c_str()));
    // Without this wait the next line could still go to the moved file and both counts below would
    // be wrong.
    waitPastRecheck();
    qxWriteInfo(4, "(%s) after", "tag");
    const auto old = fileLines(moved);
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].substr(24), "[4] (tag) before");
    const auto fresh = fileLines(file);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].substr(24), "[4] (tag) after");
}

// ---- logging from several threads ----

TEST_F(QxLog, ConcurrentLinesAreNeitherLostNorTorn) {
    // 8 threads with 1500 lines each give 12000 lines, below the 20000 the capture keeps. A larger
    // product would drop the oldest lines and fail the capture check.
    const int kThreads = 8;
    const int kLines = 1500;
    const std::string file = logFile();
    EnvVar env("QX_LOG_FILE", file.c_str());
    const std::string pad(200, 'p');  // long lines make a torn write likely if there were one
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it. pad can be a reference because the
        // threads are joined before it goes out of scope.
        threads.emplace_back([t, &pad] {
            // Levels run from 2 to 4, all within the default limit of 4, so the file must receive
            // the same lines as the capture. Thread 7, for example, logs at 2 + 1 = 3.
            for (int i = 0; i < kLines; ++i) qxWriteInfo(2 + (t % 3), "(worker) t=%d i=%d %s", t, i, pad.c_str());
        });
    }
    for (auto& th : threads) th.join();

    const std::regex text(R"(\(worker\) t=(\d+) i=(\d+) p{200})");
    // In each source, every thread's lines arrive complete and in its order.
    auto check = [&](const std::vector<std::pair<int, std::string>>& lines, const char* where) {
        // An ASSERT inside the lambda leaves only the lambda; the test goes on to the other
        // source.
        ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines)) << where;
        // The line number expected next from each thread; a thread seen for the first time starts
        // at 0.
        std::map<int, int> next;
        for (const auto& [level, body] : lines) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(body, m, text)) << where << ": " << body.substr(0, 80);
            const int t = std::stoi(m[1]);
            EXPECT_EQ(level, 2 + (t % 3)) << where;
            // Threads may interleave freely, but within one thread the numbers must rise by one,
            // so a lost, repeated or reordered line fails at once.
            ASSERT_EQ(std::stoi(m[2]), next[t]++) << where << " thread " << t;
        }
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << where;
    };
    std::vector<std::pair<int, std::string>> captured;
    for (const auto& l : takeAll()) captured.emplace_back(l.level, l.text);
    check(captured, "capture");

    std::vector<std::pair<int, std::string>> written;
    // Splits a file line into level and body, so that the same check serves for file and capture.
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(\d+)\] (.*))");
    for (const std::string& line : fileLines(file)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, stamp)) << line.substr(0, 80);
        written.emplace_back(std::stoi(m[1]), m[2]);
    }
    check(written, "file");
}

// ---- BMP files ----

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// The casts to int are needed because uint8_t would be printed as a character.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// Distinct colours per pixel, so a swapped row, column or channel shows.
Rgb colourAt(int x, int y) {
    // Pixel (2, 1) gives (90, 70, 183). Red and green fit a byte up to x = 6 and y = 4; a larger
    // shape would wrap around and could repeat colours.
    return {static_cast<uint8_t>(10 + 40 * x), static_cast<uint8_t>(20 + 50 * y), static_cast<uint8_t>(200 - 7 * x - 3 * y)};
}
// Neighbours in a row differ by one index. With 16 colours pixel (5, 2) gets 11; with 2 colours
// pixel (1, 1) gets 4 % 2 = 0.
int indexAt(int x, int y, int colours) { return (x + 3 * y) % colours; }
// Values wrap at 256: index 11 gives (151, 134, 58). As 37 is odd, red differs for all 256
// indexes, so a wrong index cannot give the right colour.
Rgb paletteColour(int i) {
    return {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11), static_cast<uint8_t>(i * 5 + 3)};
}

struct BmpShape {
    int width;
    int height;
    int bits;       // 24 or 8
    bool topDown;
    int headerSize;  // 40, 108, 124
    int colours;     // 8-bit: palette entries written (biClrUsed, 0 meaning 256)
};

void PrintTo(const BmpShape& s, std::ostream* os) {
    *os << s.width << "x" << s.height << " " << s.bits << "-bit " << (s.topDown ? "top-down" : "bottom-up")
        << " header " << s.headerSize << " colours " << s.colours;
}

// Low byte first, as BMP stores numbers. The vector must already reach past at + 1; nothing here
// grows it.
void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
// Negative numbers go in as their two's complement, which is how a top-down height is written.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

// Rows are rounded up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// units, so 16 bytes with 1 of padding.
int strideOf(const BmpShape& s) { return ((s.width * s.bits + 31) / 32) * 4; }

// A BMP file of the shape, pixels from colourAt / indexAt (y = 0 is the top row).
std::vector<uint8_t> makeBmp(const BmpShape& s) {
    const int entries = s.bits == 8 ? (s.colours == 0 ? 256 : s.colours) : 0;
    const int stride = strideOf(s);
    // File header, info header, then 4 bytes per palette entry: 14 + 40 + 64 = 118 for 16 colours.
    // A 24-bit file with the short header starts its pixels at 54.
    const size_t offset = 14 + s.headerSize + 4 * entries;
    // The zero fill supplies the fields not set below, among them the compression at offset 30,
    // where 0 means uncompressed.
    std::vector<uint8_t> v(offset + size_t(stride) * s.height, 0);
    v[0] = 'B';
    v[1] = 'M';
    put32(v, 2, uint32_t(v.size()));
    put32(v, 10, uint32_t(offset));
    put32(v, 14, s.headerSize);
    put32(v, 18, s.width);
    // A negative height marks a file whose first row is the top one.
    put32(v, 22, uint32_t(s.topDown ? -s.height : s.height));
    put16(v, 26, 1);
    put16(v, 28, s.bits);
    put32(v, 34, uint32_t(stride * s.height));
    // Stores the shape's number as it is, so 0 reaches the library as "full palette" while 256
    // entries are really written.
    put32(v, 46, s.bits == 8 ? s.colours : 0);
    for (int i = 0; i < entries; ++i) {
        const Rgb c = paletteColour(i);
        // Palette entries are stored blue, green, red; the fourth byte stays 0.
        v[14 + s.headerSize + 4 * i] = c.b;
        v[14 + s.headerSize + 4 * i + 1] = c.g;
        v[14 + s.headerSize + 4 * i + 2] = c.r;
    }
    for (int y = 0; y < s.height; ++y) {
        // In a bottom-up file 3 rows high, the top row y = 0 lands in file row 2.
        const int fileRow = s.topDown ? y : s.height - 1 - y;
        uint8_t* row = v.data() + offset + size_t(fileRow) * stride;
        for (int x = 0; x < s.width; ++x) {
            if (s.bits == 24) {
                const Rgb c = colourAt(x, y);
                row[3 * x] = c.b;
                row[3 * x + 1] = c.g;
                row[3 * x + 2] = c.r;
            } else {
                row[x] = uint8_t(indexAt(x, y, entries));
            }
        }
        // Starts behind the last pixel byte: for 5 pixels of 24 bits that is byte 15 of 16.
        for (int p = s.width * s.bits / 8; p < stride; ++p) row[p] = 0xEE;  // padding must not show up
    }
    return v;
}

Rgb expected(const BmpShape& s, int x, int y) {
    return s.bits == 24 ? colourAt(x, y) : paletteColour(indexAt(x, y, s.colours == 0 ? 256 : s.colours));
}

// The pixels of a bitmap handle, read back as 32-bit top-down rows.
std::vector<Rgb> readBack(HBITMAP bitmap, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // The negative height asks GetDIBits for the top row first, so y * width + x indexes the
    // result directly.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // 32-bit pixels fill their rows exactly, so no padding has to be skipped.
    std::vector<uint8_t> raw(size_t(width) * height * 4);
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    const int rows = GetDIBits(dc, bitmap, 0, height, raw.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    std::vector<Rgb> out;
    // A failed read returns an empty vector; callers must check the size before they index it.
    if (rows != height) return out;
    // GDI delivers blue, green, red and an unused byte, so the order is turned round here.
    for (size_t i = 0; i < raw.size(); i += 4) out.push_back({raw[i + 2], raw[i + 1], raw[i]});
    return out;
}

class QxImageTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const std::string& f : files_) DeleteFileA(f.c_str());
    }
    // Each call makes a new file and notes its name before writing, so TearDown removes it
    // whatever happens in the test.
    std::string save(const std::vector<uint8_t>& bytes) {
        files_.push_back(tempName("image.bmp"));
        writeFile(files_.back(), bytes);
        return files_.back();
    }

private:
    std::vector<std::string> files_;
};

class QxBmpShapes : public QxImageTest, public ::testing::WithParamInterface<BmpShape> {};

TEST_P(QxBmpShapes, LoadsRowsTopFirstAndMakesMatchingBitmap) {
    const BmpShape& s = GetParam();
    // The string returned by save lives until the end of the full expression, so the pointer stays
    // valid for the call.
    QxImage image = qxLoadImage(save(makeBmp(s)).c_str(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(qxGetImageProperty(image, kImageWidth), s.width);
    EXPECT_EQ(qxGetImageProperty(image, kImageHeight), s.height);
    EXPECT_EQ(qxGetImageProperty(image, kImageBytesPerPixel), s.bits / 8);
    const int stride = qxGetImageProperty(image, kImageStride);
    EXPECT_EQ(stride, strideOf(s));
    // Property numbers 0 and 5 have to answer 0.
    EXPECT_EQ(qxGetImageProperty(image, 0), 0);
    EXPECT_EQ(qxGetImageProperty(image, 5), 0);

    const unsigned char* data = qxGetImageData(image);
    ASSERT_NE(data, nullptr);
    const int colours = s.colours == 0 ? 256 : s.colours;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            // Rows follow each other top first whatever the file's order was, at the stride that
            // includes the padding.
            const unsigned char* p = data + y * stride + x * (s.bits / 8);
            if (s.bits == 24) {
                EXPECT_EQ((Rgb{p[2], p[1], p[0]}), colourAt(x, y)) << x << "," << y;
            } else {
                // For 8-bit images the data holds palette indexes, not colours; the palette shows
                // only in the bitmap checked further down.
                EXPECT_EQ(p[0], indexAt(x, y, colours)) << x << "," << y;
            }
        }
    }

    HBITMAP bitmap = qxCreateDDB(image, 0);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info = {};
    ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmWidth, s.width);
    EXPECT_EQ(info.bmHeight, s.height);
    const auto pixels = readBack(bitmap, s.width, s.height);
    // Stops here if the read-back failed, because the loop below indexes the vector.
    ASSERT_EQ(pixels.size(), size_t(s.width) * s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) EXPECT_EQ(pixels[y * s.width + x], expected(s, x, y)) << x << "," << y;
    // The bitmap belongs to the caller and is freed separately from the image.
    DeleteObject(bitmap);

    // The image outlives its bitmap: a second one can be made.
    HBITMAP again = qxCreateDDB(image, 0);
    EXPECT_NE(again, nullptr);
    DeleteObject(again);
    EXPECT_EQ(qxReleaseImage(image), 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, QxBmpShapes,
                         ::testing::Values(BmpShape{5, 3, 24, false, 40, 0},   // rows padded by 1 byte
                                           BmpShape{5, 3, 24, true, 40, 0},
                                           BmpShape{4, 2, 24, false, 40, 0},   // no padding
                                           BmpShape{1, 1, 24, false, 40, 0},
                                           BmpShape{3, 4, 24, false, 124, 0},  // V5 header
                                           BmpShape{7, 2, 8, false, 40, 0},    // full palette
                                           BmpShape{7, 5, 8, true, 40, 0},
                                           BmpShape{6, 3, 8, false, 40, 16},   // short palette
                                           BmpShape{2, 2, 8, true, 108, 2}));  // V4 header

TEST_F(QxImageTest, ChangesThroughDataReachTheBitmap) {
    const BmpShape s{3, 2, 24, false, 40, 0};
    QxImage image = qxLoadImage(save(makeBmp(s)).c_str(), 0);
    ASSERT_NE(image, nullptr);
    unsigned char* data = qxGetImageData(image);
    const int stride = qxGetImageProperty(image, kImageStride);
    // A row of 3 pixels takes 12 bytes, so this is byte 1 * 12 + 2 * 3 = 18.
    unsigned char* p = data + 1 * stride + 2 * 3;  // pixel (2, 1)
    p[0] = 1;
    p[1] = 2;
    p[2] = 3;
    HBITMAP bitmap = qxCreateDDB(image, 0);
    ASSERT_NE(bitmap, nullptr);
    const auto pixels = readBack(bitmap, s.width, s.height);
    ASSERT_EQ(pixels.size(), 6u);
    // The bytes 1, 2, 3 were stored as blue, green, red, so the colour reads back as (3, 2, 1).
    EXPECT_EQ(pixels[1 * 3 + 2], (Rgb{3, 2, 1}));
    EXPECT_EQ(pixels[0], colourAt(0, 0));
    DeleteObject(bitmap);
    qxReleaseImage(image);
}

// ---- broken and hostile files ----

struct BrokenCase {
    const char* name;
    // Edits a valid file in place and may also resize or replace it.
    std::function<void(std::vector<uint8_t>&)> damage;
};

std::ostream& operator<<(std::ostream& os, const BrokenCase& c) { return os << c.name; }

class QxBrokenBmp : public QxImageTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(QxBrokenBmp, IsRejected) {
    // Starts from a file that is valid in itself, 54 + 3 * 16 = 102 bytes, so a rejection can be
    // put down to the damage alone.
    std::vector<uint8_t> bytes = makeBmp({5, 3, 24, false, 40, 0});
    GetParam().damage(bytes);
    int loads = 0, releases = 0, loadsAfter = 0, releasesAfter = 0;
    // The counts run on across tests, so only the difference before and after says something.
    qxGetImageCounts(&loads, &releases);
    EXPECT_EQ(qxLoadImage(save(bytes).c_str(), 0), nullptr);
    qxGetImageCounts(&loadsAfter, &releasesAfter);
    EXPECT_EQ(loadsAfter, loads);
}

// Swaps the 24-bit file for a valid 8-bit one with 256 palette entries, the starting point of the
// palette cases.
const auto kShort8 = [](std::vector<uint8_t>& v) { v = makeBmp({4, 4, 8, false, 40, 0}); };

// The edits hit the header fields by offset: 10 pixel start, 14 header size, 18 width, 22 height,
// 26 planes, 28 bits, 30 compression, 46 palette count. WidthBeyondData is a near miss: 6 pixels
// need 20 bytes a row, 60 in all, and the file has 48. HugeArea needs 90000 * 30000 = 2.7 billion
// bytes, more than a signed 32-bit number holds. PaletteOverPixels puts the pixels at 70, inside
// the 1024-byte palette.
INSTANTIATE_TEST_SUITE_P(
    Damage, QxBrokenBmp,
    ::testing::Values(
        BrokenCase{"Empty", [](auto& v) { v.clear(); }},
        BrokenCase{"OnlyFileHeader", [](auto& v) { v.resize(14); }},
        BrokenCase{"HeaderCut", [](auto& v) { v.resize(30); }},
        BrokenCase{"LastByteMissing", [](auto& v) { v.pop_back(); }},
        BrokenCase{"HalfThePixels", [](auto& v) { v.resize(54 + 12); }},
        BrokenCase{"NoSignature", [](auto& v) { v[0] = 'P'; }},
        BrokenCase{"Bits16", [](auto& v) { put16(v, 28, 16); }},
        BrokenCase{"Bits32", [](auto& v) { put16(v, 28, 32); }},
        BrokenCase{"Bits1", [](auto& v) { put16(v, 28, 1); }},
        BrokenCase{"Rle8", [](auto& v) { put32(v, 30, 1); }},
        BrokenCase{"Bitfields", [](auto& v) { put32(v, 30, 3); }},
        BrokenCase{"Planes2", [](auto& v) { put16(v, 26, 2); }},
        BrokenCase{"WidthZero", [](auto& v) { put32(v, 18, 0); }},
        BrokenCase{"WidthNegative", [](auto& v) { put32(v, 18, uint32_t(-5)); }},
        BrokenCase{"HeightZero", [](auto& v) { put32(v, 22, 0); }},
        BrokenCase{"HeightMin", [](auto& v) { put32(v, 22, 0x80000000u); }},
        BrokenCase{"HugeWidth", [](auto& v) { put32(v, 18, 0x7fffffff); }},
        BrokenCase{"HugeArea", [](auto& v) { put32(v, 18, 30000); put32(v, 22, 30000); }},
        BrokenCase{"WidthBeyondData", [](auto& v) { put32(v, 18, 6); }},
        BrokenCase{"CoreHeader", [](auto& v) { put32(v, 14, 12); }},
        BrokenCase{"HeaderSizeSmall", [](auto& v) { put32(v, 14, 39); }},
        BrokenCase{"HeaderSizeHuge", [](auto& v) { put32(v, 14, 0xfffffff0u); }},
        BrokenCase{"HeaderBeyondFile", [](auto& v) { put32(v, 14, 1000); }},
        BrokenCase{"OffsetBeyondFile", [](auto& v) { put32(v, 10, 0xffffff00u); }},
        BrokenCase{"OffsetInsideHeader", [](auto& v) { put32(v, 10, 20); }},
        BrokenCase{"PaletteTooLong", [](auto& v) { kShort8(v); put32(v, 46, 300); }},
        BrokenCase{"PaletteBeyondFile", [](auto& v) { kShort8(v); put32(v, 46, 256); v.resize(14 + 40 + 100); }},
        BrokenCase{"PaletteOverPixels", [](auto& v) { kShort8(v); put32(v, 10, 14 + 40 + 16); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QxImageTest, MissingOrNamelessFileIsRejected) {
    EXPECT_EQ(qxLoadImage(nullptr, 0), nullptr);
    EXPECT_EQ(qxLoadImage("", 0), nullptr);
    // tempName creates nothing, so this name stands for a missing file.
    EXPECT_EQ(qxLoadImage(tempName("absent.bmp").c_str(), 0), nullptr);
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    EXPECT_EQ(qxLoadImage(dir, 0), nullptr) << "a directory";
}

// Random damage to a valid file's headers: never a crash, and whatever
// loads describes pixel memory it really has (checked by touching the last
// byte and making a bitmap).
TEST_F(QxImageTest, DamagedHeadersNeverCrash) {
    const std::vector<std::vector<uint8_t>> seeds = {makeBmp({5, 3, 24, false, 40, 0}),
                                                     makeBmp({7, 5, 8, true, 40, 0}),
                                                     makeBmp({6, 3, 8, false, 40, 16})};
    // A fixed start value gives the same damage on each run, so a failure can be repeated.
    uint32_t state = 12345;
    // A linear congruential generator; unsigned overflow is well defined. The low 8 bits are
    // shifted out because they repeat after short periods.
    auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 8; };
    // One file serves all rounds: it is created empty here and overwritten in the loop.
    const std::string path = save({});
    for (int round = 0; round < 600; ++round) {
        std::vector<uint8_t> v = seeds[round % seeds.size()];
        const int flips = 1 + next() % 4;
        // Offsets 0 to 59 cover the 54 header bytes and the first 6 behind them. The seeds have
        // 102, 1118 and 142 bytes, so the index stays inside.
        for (int f = 0; f < flips; ++f) v[next() % 60] = uint8_t(next());
        // About one file in four is also cut, to anything from 0 bytes to one less than its
        // length.
        if (next() % 4 == 0) v.resize(next() % v.size());
        writeFile(path, v);
        QxImage image = qxLoadImage(path.c_str(), 0);
        // Refusing a damaged file is a valid outcome; the checks below are for files that still
        // load.
        if (image == nullptr) continue;
        const int w = qxGetImageProperty(image, kImageWidth);
        const int h = qxGetImageProperty(image, kImageHeight);
        const int bpp = qxGetImageProperty(image, kImageBytesPerPixel);
        const int stride = qxGetImageProperty(image, kImageStride);
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        EXPECT_TRUE(bpp == 1 || bpp == 3);
        EXPECT_GE(stride, w * bpp);
        // The rows an image claims must have been present in the file, so they cannot exceed its
        // size.
        EXPECT_LE(size_t(stride) * h, v.size());
        // Damaged headers can still describe very wide or very tall images; the limit keeps the
        // bitmaps made here small.
        if (w <= 4096 && h <= 4096) {
            unsigned char* data = qxGetImageData(image);
            // Reads and writes the last byte of the last row, the first place where a buffer that
            // is too short would show.
            data[size_t(stride) * h - 1] ^= 0xff;
            DeleteObject(qxCreateDDB(image, 0));
        }
        qxReleaseImage(image);
    }
}

// ---- handles and counts ----

TEST_F(QxImageTest, NullStaleAndForeignHandlesAreRefused) {
    QxImage image = qxLoadImage(save(makeBmp({2, 2, 24, false, 40, 0})).c_str(), 0);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(qxReleaseImage(image), 0);
    int foreign = 0;
    // Three kinds of bad handle: null, one already released, and the address of a local int that
    // the library never gave out. The library has to recognise them without relying on what they
    // point to.
    for (QxImage bad : {static_cast<QxImage>(nullptr), image, static_cast<QxImage>(&foreign)}) {
        EXPECT_EQ(qxGetImageProperty(bad, kImageWidth), 0);
        EXPECT_EQ(qxGetImageData(bad), nullptr);
        EXPECT_EQ(qxCreateDDB(bad, 0), nullptr);
        // 0 stands for success, so a refusal must be something else.
        EXPECT_NE(qxReleaseImage(bad), 0);
    }
}

TEST_F(QxImageTest, CountsSuccessfulLoadsAndReleases) {
    int loads0 = 0, releases0 = 0;
    qxGetImageCounts(&loads0, &releases0);
    const std::string good = save(makeBmp({3, 3, 8, false, 40, 0}));
    // Only the signature and two more bytes, too short for a header, so the load fails and must
    // not be counted.
    const std::string bad = save({'B', 'M', 0, 0});
    QxImage a = qxLoadImage(good.c_str(), 0);
    QxImage b = qxLoadImage(good.c_str(), 0);
    EXPECT_EQ(qxLoadImage(bad.c_str(), 0), nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Loading the same file twice gives two images, each of which needs its own release.
    EXPECT_NE(a, b);
    qxReleaseImage(a);
    qxReleaseImage(a);        // twice: counted once
    qxReleaseImage(nullptr);  // not counted
    int loads = 0, releases = 0;
    qxGetImageCounts(&loads, &releases);
    EXPECT_EQ(loads - loads0, 2);
    EXPECT_EQ(releases - releases0, 1);
    qxReleaseImage(b);
    // Either pointer may be null when just the other count is wanted.
    qxGetImageCounts(&loads, nullptr);
    qxGetImageCounts(nullptr, &releases);
    EXPECT_EQ(loads - loads0, 2);
    EXPECT_EQ(releases - releases0, 2);
}

}  // namespace
