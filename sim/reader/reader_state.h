// reader_state.h - the simulated reader's process-wide state: which
// connections answer, the card on the reader, scripted failures, the port
// session and the call log. One critical section guards all of it; a Lock
// also applies the start-up card file on first use, so DllMain stays light.
#ifndef SIM_READER_STATE_H
#define SIM_READER_STATE_H

#include <windows.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "card_file.h"

namespace simreader {

// Results of the entry points besides 0 (success).
enum {
    kNoAnswer = -1,     // the connection or port does not answer, the search finds nothing
    kPortNotOpen = -2,  // a call on a connection that was not opened
    kNoCard = -3,       // nothing on the reader
    kBadArgument = -4,  // null buffer, index out of range, port name too long
    kInternalError = -5,
};

enum {
    kPortNameBuffer = 10,  // COM port names: at most 9 characters and a zero
    kTextInfoBytes = 70,   // GetTextInfo never writes more, terminator included
    kRawTextInfoBytes = 256,  // ... unless a test scripts a raw text (SimSetTextInfoRaw)
};

enum class Port { None, Usb, Com, Hid };

struct State {
    std::vector<std::string> comPorts;  // ports on which COM_OpenPort succeeds
    bool searchFinds = false;
    std::string searchName;
    bool usb = false, hid = false;
    std::array<std::uint8_t, simcard::kSamSize> sam{};

    bool hasCard = false;
    simcard::TextRecord text{};
    simphoto::Record photo{};

    bool textOverridden[simcard::kTextInfoFields] = {};
    std::string textOverride[simcard::kTextInfoFields];
    bool textRaw[simcard::kTextInfoFields] = {};  // written as is, unterminated

    // name -> result for read 0 (always), 1 and 2; 0 means no failure
    std::map<std::string, std::array<int, 3>> failures;

    std::string log;  // "Name(args)\n" per call

    // The port session: what is open, its read phase, and whether it got the
    // SAM identifier and the card (which makes the next session read 2).
    Port open = Port::None;
    int phase = 1;
    bool samOk = false, readOk = false;
    bool secondNext = false;

    std::string loadError;  // why the last card file failed, "" otherwise

    // What answered before SimUnplugReader, for SimReplugReader.
    bool unplugged = false;
    std::vector<std::string> pluggedComPorts;
    bool pluggedSearchFinds = false;
    std::string pluggedSearchName;
    bool pluggedUsb = false, pluggedHid = false;

    // A card that replaces the one on the reader after the next first read.
    bool swapPending = false;
    simcard::TextRecord swapText{};
    simphoto::Record swapPhoto{};
};

// Holds the state lock for its lifetime.
class Lock {
public:
    // Who takes the lock: an entry point of the reader, or a scripting
    // function that a host polls (SimGetLoadError). Each looks at the card
    // file at most every 200 ms on a clock of its own, so a host's polling
    // never keeps the reader's next call from seeing an edit; only the
    // reader's calls apply one.
    enum class Caller { Reader, Control };
    explicit Lock(Caller caller = Caller::Reader);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    State& state();
};

// DllMain's share: nothing here reads files or loads libraries.
void attach(HMODULE module);
void detach();

// Everything to the bare state of SimReset.
void resetBare(State& s);

// Applies a card file's [reader] section and places its card (or none).
void applyCard(State& s, const simcard::CardSetup& setup);

// The reader plugged in at one place only (Port::None: nowhere); `comName`
// is the port for Port::Com. Ends an unplugging.
void plugInto(State& s, Port port, const std::string& comName);
// Unplugs the reader, remembering where it answered; replug brings that back.
void unplug(State& s);
void replug(State& s);

void logCall(State& s, const std::string& line);

// A lead byte of the system's ANSI code page, the code page of narrow paths.
bool ansiLeadByte(unsigned char byte);

// The read phase of a call: the session's while a port is open, otherwise
// the phase the next session would get.
int currentPhase(const State& s);

// The scripted result of entry point `name` in `phase`, 0 when none.
int scriptedResult(const State& s, const char* name, int phase);

// Opens a session of `port` (or fails to), closes it, with the phase rule.
void beginSession(State& s);
void endSession(State& s);

}  // namespace simreader

#endif
