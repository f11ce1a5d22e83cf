// card_helpers.h - what the card-reading suites share: a scenario with the
// library initialised on a chosen connection, the host's callback recorded,
// the captured log kept whole across drains, fields read back, and waits that
// poll with a generous deadline instead of assuming timing.
#ifndef RECOGN_TEST_CARD_HELPERS_H
#define RECOGN_TEST_CARD_HELPERS_H

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "scenario.h"

namespace cardtest {

using testsupport::LogLine;
using testsupport::Record;
using testsupport::Scenario;
using testsupport::ScenarioOptions;

// Long enough for a loaded machine; a passing test never waits this long.
const int kDeadlineMs = 10000;

// Polls `done` every 10 ms until it holds or the deadline passes.
inline bool waitFor(const std::function<bool()>& done, int deadlineMs = kDeadlineMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        Sleep(10);
    }
    return true;
}

// ---- The host's callback: plain function, so its record is process-wide ----

struct Notification {
    int event;
    int userData;
};

class Notifications {
public:
    static Notifications& instance() {
        static Notifications n;
        return n;
    }
    static void __cdecl onCard(int event, int userData) {
        Notifications& n = instance();
        {
            std::lock_guard<std::mutex> lock(n.m_mutex);
            n.m_calls.push_back({event, userData});
        }
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(n.m_mutex);
            hook = n.m_hook;
        }
        if (hook) hook();
        n.m_count.fetch_add(1);  // last, so a waiter sees the hook's work done
    }
    int count() const { return m_count.load(); }
    std::vector<Notification> calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Runs inside the callback, on the worker's thread.
    void setHook(std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hook = std::move(hook);
    }
    bool waitForCount(int n, int deadlineMs = kDeadlineMs) {
        return waitFor([&] { return count() >= n; }, deadlineMs);
    }

private:
    std::atomic<int> m_count{0};
    std::mutex m_mutex;
    std::vector<Notification> m_calls;
    std::function<void()> m_hook;
};

// ---- The captured log, kept whole: qxTakeLog forgets what it hands out ----

class LogBook {
public:
    // Drains the capture into the book; safe from any thread.
    void drain() {
        std::vector<LogLine> fresh = testsupport::takeQxLog();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.insert(m_lines.end(), fresh.begin(), fresh.end());
    }
    std::vector<LogLine> lines() {
        drain();
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    size_t size() {
        drain();
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines.size();
    }
    void forget() {
        drain();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }
    // Positions of the lines equal to `line`.
    std::vector<size_t> find(const LogLine& line) {
        std::vector<size_t> at;
        const std::vector<LogLine> all = lines();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == line) at.push_back(i);
        return at;
    }
    size_t count(const LogLine& line) { return find(line).size(); }
    std::vector<LogLine> containing(const std::string& part) { return testsupport::linesContaining(lines(), part); }
    bool waitForLine(const LogLine& line, int deadlineMs = kDeadlineMs) {
        return waitFor([&] { return count(line) > 0; }, deadlineMs);
    }

private:
    std::mutex m_mutex;
    std::vector<LogLine> m_lines;
};

// A log line "(<tag>) <message>" at `level`.
inline LogLine tagged(int level, const std::string& tag, const std::string& message) {
    return {level, "(" + tag + ") " + message};
}

// One "*" per character, as the library masks card values in the log.
inline std::string stars(const std::wstring& text) { return std::string(text.size(), '*'); }

// ---- A scenario with the library initialised ----

enum class Connection { Usb, Com, Hid };

inline const char* connectionName(Connection c) {
    return c == Connection::Com ? "Com" : c == Connection::Hid ? "Hid" : "Usb";
}

inline ScenarioOptions optionsFor(Connection c) {
    ScenarioOptions o;
    if (c == Connection::Com) {
        o.writePluginIni = true;
        o.pluginIni = "[COM]\r\ncomport=COM3\r\n";
    }
    return o;
}

// Owns the scenario; its end stops a worker and destroys the reader object
// before the folder goes, whatever the test left running.
class Session {
public:
    explicit Session(Connection c = Connection::Usb) : m_scenario(optionsFor(c)), api(m_scenario.api()) {
        if (c == Connection::Com) m_scenario.reader().setComPorts({"COM3"});
        if (c == Connection::Usb) m_scenario.reader().setUsb(true);
        if (c == Connection::Hid) m_scenario.reader().setHid(true);
        m_initialised = api.InitIdCard() == 0;
        log.forget();
    }
    ~Session() {
        api.StopIdCardDiscern();
        api.DeinitIdCard();
    }
    bool initialised() const { return m_initialised; }
    Scenario& scenario() { return m_scenario; }
    testsupport::SimReader& reader() { return m_scenario.reader(); }
    testsupport::SimWlt& wlt() { return m_scenario.wlt(); }

    // The calls of one vendor entry point so far, e.g. "USB_ReadCard".
    int vendorCalls(const std::string& name) {
        int n = 0;
        for (const std::string& call : reader().callLog())
            if (call.compare(0, name.size() + 1, name + "(") == 0) ++n;
        return n;
    }
    // Waits until `more` further calls of `name` have been made.
    bool waitForVendorCalls(const std::string& name, int more, int deadlineMs = kDeadlineMs) {
        const int target = vendorCalls(name) + more;
        return waitFor([&] { return vendorCalls(name) >= target; }, deadlineMs);
    }
    // A photo record the simulated decoder accepts: built-in portrait 1 to 4.
    Record portrait(int variant) {
        const std::string file = "portrait" + std::to_string(variant) + ".ini";
        m_scenario.write(file, "[reader]\nconnection = usb\n[card]\nkind = resident\nphoto = " +
                                   std::to_string(variant) + "\n");
        Record text, photo;
        if (!reader().buildCardFile(m_scenario.path(file), text, photo)) ADD_FAILURE() << "cannot build " << file;
        return photo;
    }
    void place(const Record& text, int photoVariant = 1) { reader().placeCard(text, portrait(photoVariant)); }

    Scenario m_scenario;
    const testsupport::RecognApi& api;
    LogBook log;

private:
    bool m_initialised = false;
};

// ---- Fields ----

// A field as the host reads it: the result and the text copied.
struct Field {
    int result;
    std::string text;
    bool operator==(const Field& o) const { return result == o.result && text == o.text; }
};
inline void PrintTo(const Field& f, std::ostream* os) { *os << "{" << f.result << ", \"" << f.text << "\"}"; }

// The field present: its GBK text and its length plus one.
inline Field present(const std::string& gbkText) { return {static_cast<int>(gbkText.size()) + 1, gbkText}; }
inline Field presentW(const std::wstring& text) { return present(testsupport::gbk(text)); }
inline Field empty() { return {-1, ""}; }
inline Field noField() { return {0, ""}; }

inline Field readField(const testsupport::RecognApi& api, int index) {
    // Room for what the size query promises (the whole-card record can
    // exceed 4 KiB), and a guard after it.
    const int size = api.GetIdCardData(index, nullptr);
    std::vector<char> buffer(size > 4000 ? static_cast<size_t>(size) + 96 : 4096, '\x5a');
    const int result = api.GetIdCardData(index, buffer.data());
    if (result > 0) {
        // Exactly result - 1 bytes and a zero, nothing beyond.
        EXPECT_EQ(buffer[static_cast<size_t>(result) - 1], '\0') << "index " << index;
        EXPECT_EQ(buffer[static_cast<size_t>(result)], '\x5a') << "index " << index << " wrote past its zero";
        return {result, std::string(buffer.data(), static_cast<size_t>(result) - 1)};
    }
    EXPECT_EQ(buffer[0], '\x5a') << "index " << index << " touched the buffer on result " << result;
    return {result, ""};
}

// Fields 1..n as the host reads them.
inline std::vector<Field> readFields(const testsupport::RecognApi& api, int n) {
    std::vector<Field> fields;
    for (int i = 1; i <= n; ++i) fields.push_back(readField(api, i));
    return fields;
}

// The fields a resident card's record gives through the simulated reader.
inline std::vector<Field> residentFieldsOf(const testsupport::ResidentFields& f, const std::wstring& sexText,
                                           const std::wstring& nationText) {
    auto part = [](const std::wstring& s, size_t pos, size_t n) {
        return pos < s.size() ? s.substr(pos, n) : std::wstring();
    };
    auto field = [](const std::wstring& s) { return s.empty() ? empty() : presentW(s); };
    return {field(f.name),
            field(sexText),
            field(nationText),
            field(part(f.birth, 0, 4)),
            field(part(f.birth, 4, 2)),
            field(part(f.birth, 6, 2)),
            field(f.address),
            field(f.number),
            field(f.authority),
            field(part(f.validFrom, 0, 4)),
            field(part(f.validFrom, 4, 2)),
            field(part(f.validFrom, 6, 2)),
            field(part(f.validTo, 0, 4)),
            field(part(f.validTo, 4, 2)),
            field(part(f.validTo, 6, 2))};
}

// GBK texts of the foreign sex codes.
inline std::string gbkMale() { return testsupport::gbk(L"\x7537"); }           // 男
inline std::string gbkFemale() { return testsupport::gbk(L"\x5973"); }         // 女
inline std::string gbkOther() { return testsupport::gbk(L"\x5176\x4ed6"); }    // 其他

// The image counters of the reference qx.dll (loads, releases).
inline std::pair<int, int> imageCounts() {
    int loads = -1, releases = -1;
    HMODULE qx = GetModuleHandleA("qx.dll");
    typedef void(__cdecl * CountsFn)(int*, int*);
    CountsFn counts =
        qx ? reinterpret_cast<CountsFn>(reinterpret_cast<void*>(GetProcAddress(qx, "qxGetImageCounts"))) : nullptr;
    if (counts) counts(&loads, &releases);
    return {loads, releases};
}

// The host's GDI calls on a photo, resolved at run time (the suites link no
// GDI import library).
class Gdi {
public:
    static bool deleteBitmap(HBITMAP bitmap) {
        typedef BOOL(WINAPI * Fn)(HGDIOBJ);
        static Fn fn = reinterpret_cast<Fn>(entry("DeleteObject"));
        return fn && fn(bitmap) != FALSE;
    }
    // Width and height of a bitmap; {0, 0} when it is none.
    static std::pair<int, int> size(HBITMAP bitmap) {
        typedef int(WINAPI * Fn)(HANDLE, int, LPVOID);
        static Fn fn = reinterpret_cast<Fn>(entry("GetObjectA"));
        BITMAP bm = {};
        if (!fn || fn(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return {0, 0};
        return {bm.bmWidth, bm.bmHeight};
    }

private:
    static void* entry(const char* name) {
        static HMODULE gdi = LoadLibraryA("gdi32.dll");
        return gdi ? reinterpret_cast<void*>(GetProcAddress(gdi, name)) : nullptr;
    }
};

// Tags of the library's log lines.
const char kTagStart[] = "QXIdCardImpl::StartIdCard";
const char kTagStop[] = "QXIdCardImpl::StopIdCard";
const char kTagRead[] = "QXIdCardImpl::IdCardRead";
const char kTagWorker[] = "QXIdCardImpl::ThreadFuncIdCard";
const char kTagPass[] = "QXIdCardImpl::thread_fun";
const char kTagResident[] = "QXIdCardImpl::getGetIdCardInfo";
const char kTagForeign[] = "QXIdCardImpl::getGetForiIdCardInfo";

const int kWarn = 2;
const int kInfo = 4;

}  // namespace cardtest

#endif
