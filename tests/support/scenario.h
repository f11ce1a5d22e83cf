// scenario.h - one test's world: a fresh folder holding copies of recogn.dll,
// qx.dll and the simulated vendor DLLs (any of them may be left out), an
// optional plugin.ini, and a fresh TEMP folder.
//
// The scenario loads its own trendcote.dll and WltRS.dll by full path first,
// so the test can script the simulated reader before the library loads the
// very same modules, then loads its recogn.dll with
// LOAD_WITH_ALTERED_SEARCH_PATH so that recogn.dll's import qx.dll resolves
// from the folder too. Each test runs in its own process (ctest runs them so),
// and one Scenario per test is the intended use.
//
// The folder is <bin>\scenarios\<Suite>.<Test>-<pid>[-<name>]; it is removed
// when the test passed (files still mapped are swept by a later scenario).
#ifndef RECOGN_TEST_SCENARIO_H
#define RECOGN_TEST_SCENARIO_H

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "card_records.h"
#include "files.h"
#include "gbk.h"
#include "qx_log.h"
#include "recogn_api.h"
#include "sim_reader.h"

namespace testsupport {

struct ScenarioOptions {
    // What is copied into the folder, and from which file of bin.
    bool recogn = true;
    bool qx = true;
    bool trendcote = true;
    bool wltrs = true;
    std::string trendcoteFrom = "trendcote.dll";  // e.g. "trendcote_without_GetTextInfo.dll"
    std::string wltrsFrom = "WltRS.dll";
    // A recogn.dll from elsewhere (full path), e.g. an earlier build to
    // compare with; empty: the environment's RECOGN_SCENARIO_RECOGN, if set,
    // else bin's.
    std::wstring recognFrom;
    // Load the vendor DLLs (to script them) and recogn.dll (to call it).
    bool loadVendor = true;
    bool loadRecogn = true;
    // plugin.ini beside the library: written as these bytes when set.
    bool writePluginIni = false;
    std::string pluginIni;
    // Appended to the folder's name, e.g. L"\x8bfb\x5361\x5668" (读卡器).
    std::wstring folderName;
    // Name of the TEMP folder inside the scenario folder.
    std::wstring tempName = L"temp";
    // An absolute TEMP folder instead, e.g. one that several processes share.
    std::wstring sharedTemp;
    // Pads the folder with subfolders to exactly this many ANSI bytes (0: none).
    // Not reachable when the unpadded folder is longer: check dir().size().
    size_t dirLength = 0;
};

class Scenario {
public:
    explicit Scenario(ScenarioOptions options = ScenarioOptions());
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    // The folder, without trailing backslash, in ANSI (GBK) and wide.
    const std::string& dir() const { return m_dir; }
    const std::wstring& dirW() const { return m_dirW; }
    std::string path(const std::string& file) const { return m_dir + "\\" + file; }
    // TEMP as GetTempPathA gives it: with a trailing backslash.
    const std::string& tempDir() const { return m_temp; }
    std::string tempPath(const std::string& file) const { return m_temp + file; }

    SimReader& reader() { return m_reader; }
    SimWlt& wlt() { return m_wlt; }
    HMODULE readerModule() const { return m_reader.module(); }
    HMODULE recognModule() const { return m_recogn; }
    // The exports; throws if recogn.dll was not loaded.
    const RecognApi& api() const;

    // Files of the folder and of TEMP.
    bool exists(const std::string& file) const { return fileExists(path(file)); }
    std::string read(const std::string& file) const { return readFile(path(file)); }
    bool write(const std::string& file, const std::string& bytes) const { return writeFile(path(file), bytes); }
    bool tempExists(const std::string& file) const { return fileExists(tempPath(file)); }
    std::string readTemp(const std::string& file) const { return readFile(tempPath(file)); }

    // Lines logged through qx.dll since the last call (or since the scenario
    // loaded recogn.dll).
    std::vector<LogLine> takeLog() const { return takeQxLog(); }

    // Loads a DLL of the folder the way the library does (full path, altered
    // search path); null on failure.
    HMODULE loadFromFolder(const std::string& file) const;

private:
    std::wstring m_binW;
    std::wstring m_topW;  // the folder under scenarios\, above any padding
    std::wstring m_dirW;
    std::string m_dir;
    std::string m_temp;
    SimReader m_reader;
    SimWlt m_wlt;
    HMODULE m_recogn = nullptr;
    std::unique_ptr<RecognApi> m_api;
};

// The folder of the running test program, wide, without trailing backslash.
std::wstring programDirectory();

}  // namespace testsupport

#endif
