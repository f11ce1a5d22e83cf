// vendor_exports.cpp - the 17 entry points of the simulated trendcote.dll,
// stdcall like the maker's library. Each one waits its scripted delay and is
// timed (call_timing.h), logs its call, honours a scripted failure for the
// current read phase, then behaves like a reader: a port must be open for its
// kind's status, identifier and read calls, and a read needs a card on the
// reader.
#include <cstring>
#include <string>
#include <type_traits>

#include "call_hooks.h"
#include "call_timing.h"
#include "gbk_text.h"
#include "reader_state.h"
#include "text_record.h"
#include "vendor_api.h"

using simreader::Lock;
using simreader::Port;
using simreader::State;

extern "C" {
// The exports for each port kind are thin wrappers that pass their own name and Port value to
// shared helpers, which work under Lock on the shared State. An open ends the old session, begins
// a new one and, on success, records its kind in s.open. Status, identifier and read calls compare
// their kind with s.open, and a close of the same kind ends the session. The scripted result is
// looked up after the call is logged, so scripted failures appear in the log too. COM_SearchCOM
// and GetTextInfo need no open port.
int __stdcall HID_OpenPort(void);
int __stdcall HID_GetSAMStatus(void);
int __stdcall HID_ReadCard(unsigned char* text, unsigned char* photo);
int __stdcall HID_ClosePort(void);
int __stdcall HID_GetSAMID(unsigned char* sam);
int __stdcall COM_SearchCOM(char* port);
int __stdcall COM_OpenPort(const char* port);
int __stdcall COM_ClosePort(void);
int __stdcall COM_GetSAMID(unsigned char* sam);
int __stdcall COM_ReadCard(unsigned char* text, unsigned char* photo);
int __stdcall USB_OpenPort(void);
int __stdcall USB_ReadCard(unsigned char* text, unsigned char* photo);
int __stdcall USB_ClosePort(void);
int __stdcall USB_GetSAMID(unsigned char* sam);
int __stdcall GetTextInfo(const unsigned char* text, int index, char* out);
int __stdcall GetPic(void);
int __stdcall GetCert(void);
}

// The exports must keep exactly the types the card library calls them through.
static_assert(std::is_same<decltype(&HID_OpenPort), PFN_OpenPort>::value, "HID_OpenPort");
static_assert(std::is_same<decltype(&HID_GetSAMStatus), PFN_GetSAMStatus>::value, "HID_GetSAMStatus");
static_assert(std::is_same<decltype(&HID_ReadCard), PFN_ReadCard>::value, "HID_ReadCard");
static_assert(std::is_same<decltype(&HID_ClosePort), PFN_ClosePort>::value, "HID_ClosePort");
static_assert(std::is_same<decltype(&HID_GetSAMID), PFN_GetSAMID>::value, "HID_GetSAMID");
static_assert(std::is_same<decltype(&COM_SearchCOM), PFN_SearchCOM>::value, "COM_SearchCOM");
static_assert(std::is_same<decltype(&COM_OpenPort), PFN_ComOpenPort>::value, "COM_OpenPort");
static_assert(std::is_same<decltype(&COM_ClosePort), PFN_ClosePort>::value, "COM_ClosePort");
static_assert(std::is_same<decltype(&COM_GetSAMID), PFN_GetSAMID>::value, "COM_GetSAMID");
static_assert(std::is_same<decltype(&COM_ReadCard), PFN_ReadCard>::value, "COM_ReadCard");
static_assert(std::is_same<decltype(&USB_OpenPort), PFN_OpenPort>::value, "USB_OpenPort");
static_assert(std::is_same<decltype(&USB_ReadCard), PFN_ReadCard>::value, "USB_ReadCard");
static_assert(std::is_same<decltype(&USB_ClosePort), PFN_ClosePort>::value, "USB_ClosePort");
static_assert(std::is_same<decltype(&USB_GetSAMID), PFN_GetSAMID>::value, "USB_GetSAMID");
static_assert(std::is_same<decltype(&GetTextInfo), PFN_GetTextInfo>::value, "GetTextInfo");
static_assert(std::is_same<decltype(&GetPic), PFN_GetPic>::value, "GetPic");
static_assert(std::is_same<decltype(&GetCert), PFN_GetCert>::value, "GetCert");

namespace {

// No C++ exception may reach the caller of an entry point.
template <class F>
int guarded(F body) {
    try {
        return body();
    } catch (...) {
        // A throw inside body, such as std::bad_alloc while a log line is built, ends here as a
        // plain result code. The body's locals are destroyed on the way out, so its Lock does not
        // outlive the call.
        return simreader::kInternalError;
    }
}

// Compares port names without regard to ASCII case: "com3" equals "COM3", while "COM3" and "COM30"
// already differ in length. Only a to z are folded, so the result does not depend on the locale
// and other bytes must match exactly.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// Tells whether the simulated reader is reachable on this kind of port. comName matters for
// Port::Com alone, where it must match an entry of comPorts; an empty list means that no COM port
// answers.
bool answers(const State& s, Port port, const std::string& comName) {
    switch (port) {
    case Port::Usb:
        return s.usb;
    case Port::Hid:
        return s.hid;
    case Port::Com:
        for (const std::string& p : s.comPorts)
            if (sameName(p, comName))
                return true;
        return false;
    default:
        return false;
    }
}

// Shared body of the three opens. nameTooLong carries the caller's verdict on the port name
// instead of letting it return early, so a bad name is still logged, still ends the old session
// and can still be overridden by a scripted result.
int openPort(const char* name, Port port, const std::string& logLine, const std::string& comName,
             bool nameTooLong) {
    return guarded([&] {
        simreader::CallHooks hooks(name);
        Lock lock;
        State& s = lock.state();
        simreader::logCall(s, logLine);
        // This comes before every check below, so a failed open also costs the caller the session
        // it had: with USB open, a COM open that gets no answer leaves USB calls failing too.
        simreader::endSession(s);  // an open over an open session starts afresh
        simreader::beginSession(s);
        // Asked after beginSession and with s.phase itself, so the script is matched against the
        // session just begun and not the one that was ended.
        if (const int r = simreader::scriptedResult(s, name, s.phase))
            return r;
        if (nameTooLong)
            return static_cast<int>(simreader::kBadArgument);
        if (!answers(s, port, comName))
            return static_cast<int>(simreader::kNoAnswer);
        s.open = port;
        return 0;
    });
}

// Shared body of the three closes. Closing a kind that is not open is no error: it leaves another
// kind's session alone and returns the scripted result, 0 if there is none.
int closePort(const char* name, Port port) {
    return guarded([&] {
        simreader::CallHooks hooks(name);
        Lock lock;
        State& s = lock.state();
        simreader::logCall(s, std::string(name) + "()");
        // The phase is taken before endSession, so the script is matched against the session being
        // closed. A scripted failure does not return early here: the port is closed all the same
        // and the caller only sees the code.
        const int r = simreader::scriptedResult(s, name, simreader::currentPhase(s));
        if (s.open == port)
            simreader::endSession(s);
        return r;
    });
}

// Shared body of the three identifier calls. An unopened port is reported ahead of a null buffer,
// and sam is written only on success.
int getSamId(const char* name, Port port, unsigned char* sam) {
    return guarded([&] {
        simreader::CallHooks hooks(name);
        Lock lock;
        State& s = lock.state();
        simreader::logCall(s, std::string(name) + "()");
        if (const int r = simreader::scriptedResult(s, name, simreader::currentPhase(s)))
            return r;
        if (s.open != port)
            return static_cast<int>(simreader::kPortNotOpen);
        if (sam == nullptr)
            return static_cast<int>(simreader::kBadArgument);
        // The length comes from the state, not from the caller, whose buffer must have room for
        // all of s.sam.
        std::memcpy(sam, s.sam.data(), s.sam.size());
        s.samOk = true;
        return 0;
    });
}

// Shared body of the three reads. The checks run in a fixed order: scripted result, port, card,
// buffers. A null buffer with no card on the reader therefore gives kNoCard, and neither buffer is
// touched unless both can be filled.
int readCard(const char* name, Port port, unsigned char* text, unsigned char* photo) {
    return guarded([&] {
        simreader::CallHooks hooks(name);
        Lock lock;
        State& s = lock.state();
        simreader::logCall(s, std::string(name) + "()");
        if (const int r = simreader::scriptedResult(s, name, simreader::currentPhase(s)))
            return r;
        if (s.open != port)
            return static_cast<int>(simreader::kPortNotOpen);
        if (!s.hasCard)
            return static_cast<int>(simreader::kNoCard);
        if (text == nullptr || photo == nullptr)
            return static_cast<int>(simreader::kBadArgument);
        std::memcpy(text, s.text.data(), s.text.size());
        std::memcpy(photo, s.photo.data(), s.photo.size());
        s.readOk = true;
        // A pending card swap happens after the copies above, so this read still delivers the old
        // card and the next one gets the new text and photo. A read that failed earlier, or one in
        // another phase, leaves the swap pending.
        if (s.swapPending && s.phase == 1) {
            // Cleared so that the swap happens once; text and photo change together under the
            // lock, so no read can mix two cards.
            s.swapPending = false;
            s.text = s.swapText;
            s.photo = s.swapPhoto;
        }
        return 0;
    });
}

// Body for exports that do nothing but log and return the scripted result; neither port nor card
// is looked at.
int unusedCall(const char* name) {
    return guarded([&] {
        simreader::CallHooks hooks(name);
        Lock lock;
        State& s = lock.state();
        simreader::logCall(s, std::string(name) + "()");
        return simreader::scriptedResult(s, name, simreader::currentPhase(s));
    });
}

}  // namespace

extern "C" {

int __stdcall USB_OpenPort(void) {
    const simtiming::TimedCall timed("USB_OpenPort");
    return openPort("USB_OpenPort", Port::Usb, "USB_OpenPort()", "", false);
}
int __stdcall HID_OpenPort(void) {
    const simtiming::TimedCall timed("HID_OpenPort");
    return openPort("HID_OpenPort", Port::Hid, "HID_OpenPort()", "", false);
}

int __stdcall COM_OpenPort(const char* port) {
    const simtiming::TimedCall timed("COM_OpenPort");
    return guarded([&] {
        // A port name has at most 9 characters; look no further than the
        // caller's 10-byte buffer.
        std::string name;
        // Stays false for a null port, which is passed on as a bad argument separately below.
        bool tooLong = false;
        if (port != nullptr) {
            std::size_t n = 0;
            // The bound is tested before port[n] is read, so an unterminated buffer is not read
            // past its tenth byte. "COM3" stops at n = 4; ten characters without a zero stop at n
            // = 10, which marks the name as too long.
            while (n < simreader::kPortNameBuffer && port[n] != '\0')
                ++n;
            tooLong = n == simreader::kPortNameBuffer;
            name.assign(port, n);
        }
        const std::string line = port == nullptr ? "COM_OpenPort(<null>)" : "COM_OpenPort(" + name + ")";
        // openPort has its own guard and takes the lock itself; the outer guard covers the
        // building of the name and log strings. Timing is done once, by the object above.
        return openPort("COM_OpenPort", Port::Com, line, name, tooLong || port == nullptr);
    });
}

int __stdcall USB_ClosePort(void) {
    const simtiming::TimedCall timed("USB_ClosePort");
    return closePort("USB_ClosePort", Port::Usb);
}
int __stdcall COM_ClosePort(void) {
    const simtiming::TimedCall timed("COM_ClosePort");
    return closePort("COM_ClosePort", Port::Com);
}
int __stdcall HID_ClosePort(void) {
    const simtiming::TimedCall timed("HID_ClosePort");
    return closePort("HID_ClosePort", Port::Hid);
}

int __stdcall HID_GetSAMStatus(void) {
    const simtiming::TimedCall timed("HID_GetSAMStatus");
    return guarded([&] {
        simreader::CallHooks hooks("HID_GetSAMStatus");
        Lock lock;
        State& s = lock.state();
        simreader::logCall(s, "HID_GetSAMStatus()");
        if (const int r = simreader::scriptedResult(s, "HID_GetSAMStatus", simreader::currentPhase(s)))
            return r;
        // Success depends on an open HID port alone; unlike the identifier call, this does not set
        // samOk.
        return s.open == Port::Hid ? 0 : static_cast<int>(simreader::kPortNotOpen);
    });
}

int __stdcall USB_GetSAMID(unsigned char* sam) {
    const simtiming::TimedCall timed("USB_GetSAMID");
    return getSamId("USB_GetSAMID", Port::Usb, sam);
}
int __stdcall COM_GetSAMID(unsigned char* sam) {
    const simtiming::TimedCall timed("COM_GetSAMID");
    return getSamId("COM_GetSAMID", Port::Com, sam);
}
int __stdcall HID_GetSAMID(unsigned char* sam) {
    const simtiming::TimedCall timed("HID_GetSAMID");
    return getSamId("HID_GetSAMID", Port::Hid, sam);
}

int __stdcall USB_ReadCard(unsigned char* text, unsigned char* photo) {
    const simtiming::TimedCall timed("USB_ReadCard");
    return readCard("USB_ReadCard", Port::Usb, text, photo);
}
int __stdcall COM_ReadCard(unsigned char* text, unsigned char* photo) {
    const simtiming::TimedCall timed("COM_ReadCard");
    return readCard("COM_ReadCard", Port::Com, text, photo);
}
int __stdcall HID_ReadCard(unsigned char* text, unsigned char* photo) {
    const simtiming::TimedCall timed("HID_ReadCard");
    return readCard("HID_ReadCard", Port::Hid, text, photo);
}

// Reports the scripted searchName without consulting comPorts, so a test can have the search name
// a port that then does not answer an open.
int __stdcall COM_SearchCOM(char* port) {
    const simtiming::TimedCall timed("COM_SearchCOM");
    return guarded([&] {
        simreader::CallHooks hooks("COM_SearchCOM");
        Lock lock;
        State& s = lock.state();
        simreader::logCall(s, "COM_SearchCOM()");
        if (const int r = simreader::scriptedResult(s, "COM_SearchCOM", simreader::currentPhase(s)))
            return r;
        if (!s.searchFinds)
            return static_cast<int>(simreader::kNoAnswer);
        if (port == nullptr)
            return static_cast<int>(simreader::kBadArgument);
        // Cuts the name to leave room for the terminator: with a 10-byte buffer, at most 9
        // characters are copied and the zero lands at index 9 or before.
        const std::size_t n = s.searchName.size() < simreader::kPortNameBuffer - 1
                                  ? s.searchName.size()
                                  : simreader::kPortNameBuffer - 1;
        std::memcpy(port, s.searchName.data(), n);
        port[n] = '\0';
        return 0;
    });
}

// Fetches one field, numbered from 1, out of a text record. The value is built in a local string
// under the lock and copied to the caller after the lock is released. On a scripted failure or a
// bad argument the value stays empty, so a non-null out receives an empty string along with the
// code.
int __stdcall GetTextInfo(const unsigned char* text, int index, char* out) {
    const simtiming::TimedCall timed("GetTextInfo");
    return guarded([&] {
        simreader::CallHooks hooks("GetTextInfo");
        std::string value;
        int result = 0;
        bool terminate = true;
        {
            Lock lock;
            State& s = lock.state();
            simreader::logCall(s, "GetTextInfo(" + std::to_string(index) + ")");
            result = simreader::scriptedResult(s, "GetTextInfo", simreader::currentPhase(s));
            // Checked before the override arrays are indexed with index - 1, since index 0 would
            // otherwise reach element -1.
            const bool inRange = index >= 1 && index <= simcard::kTextInfoFields;
            // An override wins over the record and is used even when text is null, because the
            // null check sits in the other branch.
            if (result == 0 && inRange && s.textOverridden[index - 1]) {
                // A raw override is delivered byte for byte, with neither the cut nor the
                // terminating zero; an ordinary one is cut to kTextInfoBytes - 1 so that the zero
                // still fits.
                terminate = !s.textRaw[index - 1];
                value = terminate ? s.textOverride[index - 1].substr(0, simreader::kTextInfoBytes - 1)
                                  : s.textOverride[index - 1];
            } else if (result == 0) {
                if (text == nullptr || !inRange)
                    result = simreader::kBadArgument;
                else
                    value = simreader::toGbk(simcard::textInfo(text, index), simreader::kTextInfoBytes - 1);
            }
        }
        // Checked last, so a null out gives kBadArgument even when a scripted failure was found,
        // and the call has been logged by then.
        if (out == nullptr)
            return static_cast<int>(simreader::kBadArgument);
        std::memcpy(out, value.data(), value.size());
        if (terminate) out[value.size()] = '\0';
        return result;
    });
}

int __stdcall GetPic(void) {
    const simtiming::TimedCall timed("GetPic");
    return unusedCall("GetPic");
}
int __stdcall GetCert(void) {
    const simtiming::TimedCall timed("GetCert");
    return unusedCall("GetCert");
}

}  // extern "C"
