// scenario.cpp - builds, loads and cleans up a test's folder.
#include "scenario.h"

#include "module_folder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace testsupport {
namespace {

const wchar_t kPassedMarker[] = L".passed";

// Suite.Test with the characters a folder name cannot hold replaced.
std::wstring testFolderName() {
    std::string name = "scenario";
    if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            c = '_';
    return wideFromUtf8(name) + L"-" + std::to_wstring(GetCurrentProcessId());
}

// Removes a passed scenario's folder, its marker last, so that whatever is
// still mapped now is swept by a later scenario.
void removePassedFolder(const std::wstring& folder) {
    bool all = true;
    for (const std::wstring& name : subdirectories(folder)) all = removeTree(folder + L"\\" + name) && all;
    all = removeFilesExcept(folder, kPassedMarker) && all;
    if (all) removeTree(folder);
}

// Removes the folders of finished, passed scenarios that could not be removed
// when they ended (their DLLs were still mapped by their process).
void sweepPassedScenarios(const std::wstring& root) {
    for (const std::wstring& name : subdirectories(root)) {
        const std::wstring folder = root + L"\\" + name;
        if (fileExistsW(folder + L"\\" + kPassedMarker)) removePassedFolder(folder);
    }
}

void copyInto(const std::wstring& bin, const std::string& from, const std::wstring& folder, const wchar_t* as) {
    const std::wstring source = bin + L"\\" + wideFromUtf8(from);
    if (!copyFileW(source, folder + L"\\" + as))
        throw std::runtime_error("cannot copy " + utf8FromWide(source) + " into the scenario (is it built?)");
}

}  // namespace

std::wstring programDirectory() { return idcard::moduleFolder(nullptr); }

Scenario::Scenario(ScenarioOptions o) {
    m_binW = programDirectory();
    const std::wstring root = m_binW + L"\\scenarios";
    makeDirectories(root);
    sweepPassedScenarios(root);

    m_dirW = root + L"\\" + testFolderName();
    if (!o.folderName.empty()) m_dirW += L"-" + o.folderName;
    m_topW = m_dirW;
    // Pad with subfolders up to the wanted length in ANSI bytes.
    if (o.dirLength > 0) {
        size_t have = ansi(m_dirW).size();
        while (have + 2 <= o.dirLength) {
            const size_t room = o.dirLength - have - 1;  // after the backslash
            // Leave either nothing or at least two bytes for the next round.
            size_t width = room > 200 ? 200 : room;
            if (room > 200 && room - 200 < 2) width = 150;
            m_dirW += L"\\" + std::wstring(width, L'p');
            have += 1 + width;
        }
    }
    m_dir = ansi(m_dirW);
    removeTree(m_topW);  // a folder left by an earlier process with the same id
    if (!makeDirectories(m_dirW)) throw std::runtime_error("cannot create the scenario folder " + utf8FromWide(m_dirW));

    const std::wstring tempW = o.sharedTemp.empty() ? m_dirW + L"\\" + o.tempName : o.sharedTemp;
    makeDirectories(tempW);
    m_temp = ansi(tempW) + "\\";
    // Before the library asks: GetTempPathA reads TMP first, then TEMP.
    SetEnvironmentVariableA("TMP", m_temp.c_str());
    SetEnvironmentVariableA("TEMP", m_temp.c_str());

    if (o.recogn) {
        std::wstring from = o.recognFrom;
        wchar_t fromEnvironment[MAX_PATH] = L"";
        if (from.empty() && GetEnvironmentVariableW(L"RECOGN_SCENARIO_RECOGN", fromEnvironment, MAX_PATH) > 0)
            from = fromEnvironment;
        if (from.empty()) copyInto(m_binW, "recogn.dll", m_dirW, L"recogn.dll");
        else if (!copyFileW(from, m_dirW + L"\\recogn.dll"))
            throw std::runtime_error("cannot copy " + utf8FromWide(from) + " into the scenario");
    }
    if (o.qx) copyInto(m_binW, "qx.dll", m_dirW, L"qx.dll");
    if (o.trendcote) copyInto(m_binW, o.trendcoteFrom, m_dirW, L"trendcote.dll");
    if (o.wltrs) copyInto(m_binW, o.wltrsFrom, m_dirW, L"WltRS.dll");
    if (o.writePluginIni && !write("plugin.ini", o.pluginIni)) throw std::runtime_error("cannot write plugin.ini");

    if (o.loadVendor) {
        // Only the simulated DLLs can be scripted; stubs are left as they are.
        if (o.trendcote && o.trendcoteFrom == "trendcote.dll") {
            m_reader = SimReader(loadFromFolder("trendcote.dll"));
            if (!m_reader.module()) throw std::runtime_error("cannot load the scenario's trendcote.dll");
            m_reader.reset();
        }
        if (o.wltrs && o.wltrsFrom == "WltRS.dll") {
            m_wlt = SimWlt(loadFromFolder("WltRS.dll"));
            if (!m_wlt.module()) throw std::runtime_error("cannot load the scenario's WltRS.dll");
            m_wlt.reset();
        }
    }
    if (o.loadRecogn && o.recogn) {
        m_recogn = loadFromFolder("recogn.dll");
        if (!m_recogn) throw std::runtime_error("cannot load the scenario's recogn.dll (error " +
                                                std::to_string(GetLastError()) + ")");
        m_api.reset(new RecognApi(resolveRecognApi(m_recogn)));
    }
    takeQxLog();  // start with an empty capture
}

Scenario::~Scenario() {
    if (::testing::Test::HasFailure()) return;  // kept for a look
    writeFile(ansi(m_topW + L"\\" + kPassedMarker), "");
    removePassedFolder(m_topW);
}

const RecognApi& Scenario::api() const {
    if (!m_api) throw std::runtime_error("this scenario did not load recogn.dll");
    return *m_api;
}

HMODULE Scenario::loadFromFolder(const std::string& file) const {
    const std::string full = path(file);
    if (full.size() < MAX_PATH) return LoadLibraryExA(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return LoadLibraryExW(longPath(m_dirW + L"\\" + wideFromAnsi(file)).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace testsupport
