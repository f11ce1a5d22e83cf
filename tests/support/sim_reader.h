// sim_reader.h - scripting the simulated reader (trendcote.dll) and photo
// decoder (WltRS.dll) of a scenario: thin wrappers over sim_control.h and
// sim_wlt_control.h, resolved by GetProcAddress on the module the scenario
// loaded. A missing scripting export throws std::runtime_error, which fails
// the test with its name.
#ifndef RECOGN_TEST_SIM_READER_H
#define RECOGN_TEST_SIM_READER_H

#include <windows.h>

#include <string>
#include <vector>

#include "card_records.h"

namespace testsupport {

// A delay that lasts until it is set again: a hung call.
const int kForever = -1;

// Time spent inside a simulated DLL's entry points.
struct CallTime {
    long long microseconds = 0;
    long long calls = 0;
};

class SimReader {
public:
    explicit SimReader(HMODULE module = nullptr) : m_module(module) {}
    HMODULE module() const { return m_module; }

    void reset();
    // Ports on which COM_OpenPort succeeds, e.g. {"COM3", "COM5"}.
    void setComPorts(const std::vector<std::string>& names);
    void setSearchResult(const std::string& name);  // COM_SearchCOM finds `name`
    void setSearchFails();
    void setUsb(bool answers);
    void setHid(bool answers);
    // The reader moved by hand: unplugged (then plugged back where it was),
    // or plugged in at "usb", "hid" or a port such as "COM5" alone.
    void unplug();
    void replug();
    void moveTo(const std::string& connection);
    void setSamId(const unsigned char (&id)[16]);
    void placeCard(const Record& text, const Record& photo);
    void removeCard();
    bool hasCard();
    int loadCardFile(const std::string& path);
    // The records a card file describes; false if the file is unusable.
    bool buildCardFile(const std::string& path, Record& text, Record& photo);
    void setTextInfo(int index, const char* text);
    // GetTextInfo writes exactly these bytes, unterminated (at most 256).
    void setTextInfoRaw(int index, const std::string& bytes);
    // The card becomes these records once the next first read has read it.
    void swapCardAfterFirstRead(const Record& text, const Record& photo);
    // read: 1 first read of a pass, 2 second read, 0 always; result 0 removes it.
    void failCall(const std::string& name, int read, int result);
    // `name` changes the caller's floating-point settings at each call's end.
    void setFpuChange(const std::string& name, bool on);
    // Calls of `name` block until blockCall(name, false); blockedCalls()
    // counts the calls waiting now.
    void blockCall(const std::string& name, bool on);
    int blockedCalls();
    std::vector<std::string> callLog();
    void clearCallLog();
    // Every call of `name` ("*": every entry point without its own) waits ms
    // first; kForever until the delay is set again; 0 removes it.
    void setCallDelay(const std::string& name, int ms);
    // Microseconds spent in the finished calls of `name` ("*": all) and
    // their number, since the library was loaded.
    CallTime callTime(const std::string& name = "*");
    // Calls in flight now; the performance counter at the last return.
    void callActivity(long long& inFlight, long long& lastReturn);

private:
    void* entry(const char* name) const;
    HMODULE m_module;
};

class SimWlt {
public:
    explicit SimWlt(HMODULE module = nullptr) : m_module(module) {}
    HMODULE module() const { return m_module; }

    void setResult(int mode, int result);  // GetBmp(mode) returns result, decodes nothing
    void decode(int mode);                 // real decoding for mode again
    void setOutput(const std::string& bmp);  // GetBmp writes these bytes, whatever the record
    void clearOutput();
    void reset();
    void setFpuChange(bool on);            // GetBmp changes the caller's floating-point settings
    std::vector<std::string> callLog();    // "GetBmp(<path>,<mode>)=<result>"
    void setDelay(int ms);                 // every GetBmp waits ms first (kForever, 0 none)
    CallTime callTime();                   // spent in GetBmp so far

private:
    void* entry(const char* name) const;
    HMODULE m_module;
};

// Splits a call log text into its lines.
std::vector<std::string> splitLines(const std::string& text);

}  // namespace testsupport

#endif
