// reader_state.cpp - the lock, the start-up card file, the read-phase rule
// and the call log of the simulated reader.
#include "reader_state.h"

#include "call_log.h"
#include "call_timing.h"

namespace simreader {

namespace {

CRITICAL_SECTION g_lock;
bool g_lockReady = false;
HMODULE g_module = nullptr;
bool g_started = false;
State g_state;

// The card file in use, watched for edits: its path ("" when none), its last
// write time as applied, and when it was last looked at (GetTickCount).
std::string g_cardPath;
FILETIME g_cardWritten = {};
DWORD g_cardChecked = 0;    // by the reader's entry points
DWORD g_controlChecked = 0;  // by SimGetLoadError
const DWORD kCardCheckMs = 200;
// The write time of the file's version that last failed to load, and when
// it first did, so that only a version still failing kCardCheckMs later is
// reported: a file caught half written (or still open in its writer) has
// changed by then.
FILETIME g_cardFailed = {};
DWORD g_cardFailedAt = 0;
// The entry point the card file in use makes hang ("" none).
std::string g_fileHang;
int g_fileHangMs = 0;

std::string moduleFolder() {
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(g_module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return "";
    const std::string s(path, n);
    return s.substr(0, simcard::folderLength(s, ansiLeadByte));
}

// Without a card file the reader answers on USB with no card on it. A card
// file named by RECOGN_SIM_CARD comes first, then simcard.ini beside the DLL.
void applyStartupCardFile(State& s) {
    resetBare(s);
    s.usb = true;

    std::string path;
    // Read wide and turned into the ANSI code page here: Wine's narrow call
    // cuts a value with double-byte characters short.
    wchar_t env[MAX_PATH + 1] = {};
    const DWORD n = GetEnvironmentVariableW(L"RECOGN_SIM_CARD", env, MAX_PATH + 1);
    if (n > MAX_PATH) {
        s.loadError = "RECOGN_SIM_CARD is longer than a path can be";
    } else if (n > 0) {
        char narrow[4 * MAX_PATH] = {};
        const int bytes = WideCharToMultiByte(CP_ACP, 0, env, static_cast<int>(n), narrow, sizeof narrow, nullptr, nullptr);
        path.assign(narrow, bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
    } else {
        const std::string beside = moduleFolder() + "simcard.ini";
        if (GetFileAttributesA(beside.c_str()) != INVALID_FILE_ATTRIBUTES)
            path = beside;
    }
    g_cardPath = path;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path.empty() && GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        g_cardWritten = data.ftLastWriteTime;
    g_cardChecked = GetTickCount();
    if (!path.empty()) {
        simcard::CardSetup setup;
        if (simcard::loadCardFile(path, setup, s.loadError, ansiLeadByte))
            applyCard(s, setup);
    }
    if (!s.loadError.empty())
        OutputDebugStringA(("trendcote (simulated): " + s.loadError + "\n").c_str());
}

// A host that runs for long (a service) sees an edited card file at its next
// call: the file's write time is looked at no more than every kCardCheckMs,
// and a changed file that loads is applied (without a [card] section: no
// card). A file that fails to load leaves the reader as it was and is tried
// again at the next check; when one version of it still fails kCardCheckMs
// later, its reason is SimGetLoadError's until a version loads. A host's
// poll (SimGetLoadError) only checks the file, on a clock of its own: an edit
// is applied by the reader's calls alone, at the start of a pass as a host
// makes them, never between two calls of one pass.
void reloadEditedCardFile(State& s, Lock::Caller caller) {
    DWORD& checked = caller == Lock::Caller::Control ? g_controlChecked : g_cardChecked;
    if (g_cardPath.empty() || GetTickCount() - checked < kCardCheckMs)
        return;
    checked = GetTickCount();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(g_cardPath.c_str(), GetFileExInfoStandard, &data) ||
        CompareFileTime(&data.ftLastWriteTime, &g_cardWritten) == 0)
        return;
    simcard::CardSetup setup;
    std::string error;
    if (!simcard::loadCardFile(g_cardPath, setup, error, ansiLeadByte)) {
        if (CompareFileTime(&data.ftLastWriteTime, &g_cardFailed) != 0) {
            g_cardFailed = data.ftLastWriteTime;
            g_cardFailedAt = GetTickCount();
        } else if (GetTickCount() - g_cardFailedAt >= kCardCheckMs) {
            s.loadError = error;
        }
        return;
    }
    if (caller == Lock::Caller::Control) {
        s.loadError.clear();  // loads: applied at the reader's next call
        return;
    }
    g_cardWritten = data.ftLastWriteTime;
    applyCard(s, setup);
}

}  // namespace

void attach(HMODULE module) {
    g_module = module;
    InitializeCriticalSection(&g_lock);
    g_lockReady = true;
}

void detach() {
    if (g_lockReady) {
        g_lockReady = false;
        DeleteCriticalSection(&g_lock);
    }
}

Lock::Lock(Caller caller) {
    EnterCriticalSection(&g_lock);
    if (!g_started) {
        g_started = true;
        try {
            applyStartupCardFile(g_state);
        } catch (...) {
            g_state.loadError = "out of memory while reading the card file";
        }
        return;
    }
    try {
        reloadEditedCardFile(g_state, caller);
    } catch (...) {
    }
}

Lock::~Lock() { LeaveCriticalSection(&g_lock); }

State& Lock::state() { return g_state; }

void resetBare(State& s) { s = State(); }

void applyCard(State& s, const simcard::CardSetup& setup) {
    const simcard::CardFile& f = setup.file;
    switch (f.connection) {
    case simcard::Connection::Usb: plugInto(s, Port::Usb, ""); break;
    case simcard::Connection::Hid: plugInto(s, Port::Hid, ""); break;
    case simcard::Connection::Com: plugInto(s, Port::Com, f.port); break;
    default: plugInto(s, Port::None, ""); break;
    }
    s.sam = f.sam;
    if (f.hang != g_fileHang || f.hangMs != g_fileHangMs) {
        if (!g_fileHang.empty())
            simtiming::setDelay(g_fileHang, 0);  // releases the calls hanging on it
        if (!f.hang.empty())
            simtiming::setDelay(f.hang, f.hangMs > 0 ? f.hangMs : simtiming::kForever);
        g_fileHang = f.hang;
        g_fileHangMs = f.hangMs;
    }
    s.hasCard = setup.hasCard;
    s.text = setup.text;
    s.photo = setup.photo;
    s.loadError.clear();
}

void plugInto(State& s, Port port, const std::string& comName) {
    s.unplugged = false;
    s.usb = port == Port::Usb;
    s.hid = port == Port::Hid;
    s.comPorts.clear();
    s.searchFinds = port == Port::Com;
    s.searchName = port == Port::Com ? comName : "";
    if (port == Port::Com)
        s.comPorts.push_back(comName);
}

void unplug(State& s) {
    if (s.unplugged)
        return;
    s.pluggedComPorts = s.comPorts;
    s.pluggedSearchFinds = s.searchFinds;
    s.pluggedSearchName = s.searchName;
    s.pluggedUsb = s.usb;
    s.pluggedHid = s.hid;
    plugInto(s, Port::None, "");
    s.unplugged = true;
}

void replug(State& s) {
    if (!s.unplugged)
        return;
    s.unplugged = false;
    s.comPorts = s.pluggedComPorts;
    s.searchFinds = s.pluggedSearchFinds;
    s.searchName = s.pluggedSearchName;
    s.usb = s.pluggedUsb;
    s.hid = s.pluggedHid;
}

bool ansiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

void logCall(State& s, const std::string& line) { simlog::append(s.log, line); }

int currentPhase(const State& s) {
    if (s.open != Port::None)
        return s.phase;
    return s.secondNext ? 2 : 1;
}

int scriptedResult(const State& s, const char* name, int phase) {
    const auto it = s.failures.find(name);
    if (it == s.failures.end())
        return 0;
    if (phase >= 1 && phase <= 2 && it->second[phase] != 0)
        return it->second[phase];
    return it->second[0];
}

void beginSession(State& s) {
    s.phase = s.secondNext ? 2 : 1;
    s.secondNext = false;
    s.open = Port::None;
    s.samOk = s.readOk = false;
}

void endSession(State& s) {
    if (s.open == Port::None)
        return;
    s.secondNext = s.samOk && s.readOk;
    s.open = Port::None;
}

}  // namespace simreader
