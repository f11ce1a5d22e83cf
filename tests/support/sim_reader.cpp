// sim_reader.cpp - the scripting calls, resolved from the scenario's modules.
#include "sim_reader.h"

#include <stdexcept>

#include "sim_control.h"
#include "sim_wlt_control.h"

namespace testsupport {
namespace {

// Forwards the scripting methods of SimReader and SimWlt to exports looked up by name in the DLL
// the scenario loaded. A method names its export through SIM_CALL, which gets the address from the
// object's entry() and casts it to the declared function type. The lookup throws before a null
// address could be called, so a failure shows up at the scripting line of the test. The objects
// hold just a module handle and cache no address, so two objects on one module script the same
// simulated DLL. Logs come back as one text, which is fetched whole and then cut into lines.
void* resolve(HMODULE module, const char* dll, const char* name) {
    if (!module) throw std::runtime_error(std::string(dll) + " is not loaded in this scenario");
    void* p = reinterpret_cast<void*>(GetProcAddress(module, name));
    if (!p) throw std::runtime_error(std::string(dll) + " has no scripting export " + name);
    return p;
}

template <typename Fn>
Fn as(void* p) {
    // Nothing checks Fn against the export, so the declaration in the scripting header has to
    // match the DLL's signature and calling convention.
    return reinterpret_cast<Fn>(p);
}

// Reads a log through a (buffer, size) -> needed-size function.
template <typename Fn>
std::string readLog(Fn fn) {
    std::vector<char> buffer(4096);
    // A loop and not a single retry, because the log may grow between two calls. A log that needs
    // 5000 bytes fails to fit in 4096, the buffer becomes 5000, and the next call fits unless more
    // was logged meanwhile.
    for (;;) {
        const int needed = fn(buffer.data(), static_cast<int>(buffer.size()));
        if (needed <= static_cast<int>(buffer.size())) break;
        buffer.resize(static_cast<size_t>(needed));
    }
    // The text ends at the first zero byte, so the needed size has to count the terminator: a size
    // equal to the buffer's is accepted as a fit above.
    return std::string(buffer.data());
}

}  // namespace

// One identifier gives both the export's name and its type, so the two cannot drift apart.
// decltype does not evaluate its operand, so no link-time reference to the function arises. It
// works only where an entry() is in scope, which picks the DLL.
#define SIM_CALL(fn) as<decltype(&fn)>(entry(#fn))

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then passes the size
        // and the loop ends. "a\r\n\nb" gives "a" and "b", since blank lines are dropped.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The DLL name here only words the error; the module handle decides where the lookup happens.
void* SimReader::entry(const char* name) const { return resolve(m_module, "trendcote.dll", name); }

void SimReader::reset() { SIM_CALL(SimReset)(); }

void SimReader::setComPorts(const std::vector<std::string>& names) {
    std::string joined;
    // {"COM3", "COM5"} becomes "COM3;COM5"; an empty list becomes an empty string, not a null
    // pointer.
    for (const std::string& n : names) joined += (joined.empty() ? "" : ";") + n;
    SIM_CALL(SimSetComPorts)(joined.c_str());
}

void SimReader::setSearchResult(const std::string& name) { SIM_CALL(SimSetSearchResult)(name.c_str()); }
// Failure is scripted by a null name through the same export, so it differs from passing an empty
// string to setSearchResult.
void SimReader::setSearchFails() { SIM_CALL(SimSetSearchResult)(nullptr); }
void SimReader::setUsb(bool answers) { SIM_CALL(SimSetUsb)(answers ? 1 : 0); }
void SimReader::setHid(bool answers) { SIM_CALL(SimSetHid)(answers ? 1 : 0); }
void SimReader::unplug() { SIM_CALL(SimUnplugReader)(); }
void SimReader::replug() { SIM_CALL(SimReplugReader)(); }
void SimReader::moveTo(const std::string& connection) { SIM_CALL(SimMoveReader)(connection.c_str()); }
void SimReader::setSamId(const unsigned char (&id)[16]) { SIM_CALL(SimSetSamId)(id); }

void SimReader::placeCard(const Record& text, const Record& photo) {
    // The export gets pointers without lengths, so copies are brought to the fixed sizes first: a
    // 10-byte text gains 246 zero bytes, and a longer record is cut.
    Record t(text), p(photo);
    t.resize(256, 0);
    p.resize(1024, 0);
    SIM_CALL(SimPlaceCard)(t.data(), p.data());
}

void SimReader::swapCardAfterFirstRead(const Record& text, const Record& photo) {
    Record t(text), p(photo);
    t.resize(256, 0);
    p.resize(1024, 0);
    SIM_CALL(SimSwapCardAfterFirstRead)(t.data(), p.data());
}

void SimReader::removeCard() { SIM_CALL(SimRemoveCard)(); }
bool SimReader::hasCard() { return SIM_CALL(SimHasCard)() != 0; }
int SimReader::loadCardFile(const std::string& path) { return SIM_CALL(SimLoadCardFile)(path.c_str()); }

bool SimReader::buildCardFile(const std::string& path, Record& text, Record& photo) {
    // Both buffers need their full size before the call, which passes no lengths. Their old
    // contents are lost even when the result is false.
    text.assign(256, 0);
    photo.assign(1024, 0);
    return SIM_CALL(SimBuildCardFile)(path.c_str(), text.data(), photo.data()) == 0;
}

void SimReader::setTextInfo(int index, const char* text) { SIM_CALL(SimSetTextInfo)(index, text); }

void SimReader::setTextInfoRaw(int index, const std::string& bytes) {
    // The explicit length lets the bytes contain zeros, which a C string could not carry.
    SIM_CALL(SimSetTextInfoRaw)(index, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

void SimReader::failCall(const std::string& name, int read, int result) {
    SIM_CALL(SimFailCall)(name.c_str(), read, result);
}

void SimReader::setFpuChange(const std::string& name, bool on) { SIM_CALL(SimSetFpuChange)(name.c_str(), on ? 1 : 0); }
void SimReader::blockCall(const std::string& name, bool on) { SIM_CALL(SimBlockCall)(name.c_str(), on ? 1 : 0); }
int SimReader::blockedCalls() { return SIM_CALL(SimBlockedCalls)(); }

std::vector<std::string> SimReader::callLog() { return splitLines(readLog(SIM_CALL(SimGetCallLog))); }
void SimReader::clearCallLog() { SIM_CALL(SimClearCallLog)(); }
void SimReader::setCallDelay(const std::string& name, int ms) { SIM_CALL(SimSetCallDelay)(name.c_str(), ms); }

CallTime SimReader::callTime(const std::string& name) {
    CallTime t;
    SIM_CALL(SimGetCallTime)(name.c_str(), &t.microseconds, &t.calls);
    return t;
}

void* SimWlt::entry(const char* name) const { return resolve(m_module, "WltRS.dll", name); }

void SimWlt::setResult(int mode, int result) { SIM_CALL(SimBmpSetResult)(mode, result); }
void SimWlt::decode(int mode) { SIM_CALL(SimBmpDecode)(mode); }
void SimWlt::setOutput(const std::string& bmp) {
    SIM_CALL(SimBmpSetOutput)(reinterpret_cast<const unsigned char*>(bmp.data()), static_cast<int>(bmp.size()));
}
// Clearing is a null pointer with size 0; setOutput with an empty string passes a non-null pointer
// instead.
void SimWlt::clearOutput() { SIM_CALL(SimBmpSetOutput)(nullptr, 0); }
void SimWlt::reset() { SIM_CALL(SimBmpReset)(); }
void SimWlt::setFpuChange(bool on) { SIM_CALL(SimBmpSetFpuChange)(on ? 1 : 0); }
std::vector<std::string> SimWlt::callLog() { return splitLines(readLog(SIM_CALL(SimBmpGetCallLog))); }
void SimReader::callActivity(long long& inFlight, long long& lastReturn) {
    SIM_CALL(SimGetCallActivity)(&inFlight, &lastReturn);
}

void SimWlt::setDelay(int ms) { SIM_CALL(SimBmpSetDelay)(ms); }

CallTime SimWlt::callTime() {
    CallTime t;
    SIM_CALL(SimBmpGetCallTime)(&t.microseconds, &t.calls);
    return t;
}

}  // namespace testsupport
