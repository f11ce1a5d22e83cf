// control_exports.cpp - the cdecl scripting exports of sim_control.h: tests
// and tools decide here what the simulated hardware does.
#define SIM_BUILDING_READER
#include "sim_control.h"

#include <cstring>
#include <string>

#include "call_hooks.h"
#include "call_log.h"
#include "call_timing.h"
#include "reader_state.h"

using simreader::Lock;
using simreader::State;

namespace {

// Runs the body of an export and swallows any C++ exception, so that none crosses the C interface
// to the caller. What the body changed before the throw stays changed.
template <class F>
void guardedVoid(F body) {
    try {
        body();
    } catch (...) {
    }
}

// The same barrier for exports with a result; `onException` is what the caller then gets.
template <class F>
int guarded(F body, int onException) {
    try {
        return body();
    } catch (...) {
        return onException;
    }
}

// Copies a caller's records (either may be null: zeros) into the reader's.
void copyRecords(simcard::TextRecord& text, simphoto::Record& photo, const unsigned char* text256,
                 const unsigned char* photo1024) {
    // Zeroing first gives a null source its meaning and leaves nothing of the previous card. A
    // source that is not null must provide the full record size, as its length can't be checked.
    text.fill(0);
    photo.fill(0);
    if (text256 != nullptr)
        std::memcpy(text.data(), text256, text.size());
    if (photo1024 != nullptr)
        std::memcpy(photo.data(), photo1024, photo.size());
}

// Strips blanks and tabs only; text made of nothing else becomes empty.
std::string trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

extern "C" {

SIM_API void __cdecl SimReset(void) {
    guardedVoid([] {
        // Done before the state lock is taken, so callers waiting in CallHooks are released first
        // and the two locks are not held together.
        simreader::resetHooks();
        Lock lock;
        simreader::resetBare(lock.state());
    });
    simtiming::clearDelays();
}

SIM_API void __cdecl SimSetCallDelay(const char* name, int ms) {
    guardedVoid([&] {
        // A null or empty name is ignored.
        if (name != nullptr && name[0] != '\0') simtiming::setDelay(name, ms);
    });
}

SIM_API void __cdecl SimGetCallTime(const char* name, long long* microseconds, long long* calls) {
    // The query fills locals, so either output pointer may be null if the caller wants just the
    // other value.
    long long us = 0, n = 0;
    simtiming::callTime(name, us, n);
    if (microseconds != nullptr) *microseconds = us;
    if (calls != nullptr) *calls = n;
}

SIM_API void __cdecl SimGetCallActivity(long long* inFlight, long long* lastReturn) {
    long long n = 0, last = 0;
    simtiming::callActivity(n, last);
    if (inFlight != nullptr) *inFlight = n;
    if (lastReturn != nullptr) *lastReturn = last;
}

SIM_API void __cdecl SimSetComPorts(const char* names) {
    guardedVoid([&] {
        Lock lock;
        State& s = lock.state();
        // The new list replaces the old one. "COM3; COM4;" gives COM3 and COM4: the blank is
        // trimmed and the empty piece after the last semicolon dropped. Null or "" leaves no
        // ports.
        s.comPorts.clear();
        const std::string all = names ? names : "";
        std::size_t pos = 0;
        while (pos <= all.size()) {
            std::size_t end = all.find(';', pos);
            if (end == std::string::npos)
                end = all.size();
            const std::string name = trimmed(all.substr(pos, end - pos));
            if (!name.empty())
                s.comPorts.push_back(name);
            pos = end + 1;
        }
    });
}

SIM_API void __cdecl SimSetSearchResult(const char* name) {
    guardedVoid([&] {
        Lock lock;
        State& s = lock.state();
        // Null makes the search find nothing, whereas "" still counts as a find with an empty
        // name. Longer names are cut to kPortNameBuffer - 1 characters.
        s.searchFinds = name != nullptr;
        s.searchName = name ? std::string(name).substr(0, simreader::kPortNameBuffer - 1) : "";
    });
}

SIM_API void __cdecl SimSetUsb(int answers) {
    guardedVoid([&] {
        Lock lock;
        lock.state().usb = answers != 0;
    });
}

SIM_API void __cdecl SimSetHid(int answers) {
    guardedVoid([&] {
        Lock lock;
        lock.state().hid = answers != 0;
    });
}

SIM_API void __cdecl SimUnplugReader(void) {
    guardedVoid([] {
        Lock lock;
        simreader::unplug(lock.state());
    });
}

SIM_API void __cdecl SimReplugReader(void) {
    guardedVoid([] {
        Lock lock;
        simreader::replug(lock.state());
    });
}

SIM_API void __cdecl SimMoveReader(const char* connection) {
    guardedVoid([&] {
        const std::string to = trimmed(connection ? connection : "");
        // Unlike SimSetSearchResult, a name that doesn't fit is ignored rather than cut, and the
        // reader stays where it was.
        if (to.empty() || to.size() >= simreader::kPortNameBuffer)
            return;
        Lock lock;
        State& s = lock.state();
        // "usb" and "hid" match in any letter case; any other text is taken as the name of a COM
        // port without further checks.
        if (_stricmp(to.c_str(), "usb") == 0)
            simreader::plugInto(s, simreader::Port::Usb, "");
        else if (_stricmp(to.c_str(), "hid") == 0)
            simreader::plugInto(s, simreader::Port::Hid, "");
        else
            simreader::plugInto(s, simreader::Port::Com, to);
    });
}

SIM_API void __cdecl SimSetSamId(const unsigned char* id16) {
    guardedVoid([&] {
        Lock lock;
        State& s = lock.state();
        // A null id leaves all bytes zero; otherwise the caller must supply sam.size() bytes.
        s.sam.fill(0);
        if (id16 != nullptr)
            std::memcpy(s.sam.data(), id16, s.sam.size());
    });
}

SIM_API void __cdecl SimPlaceCard(const unsigned char* text256, const unsigned char* photo1024) {
    guardedVoid([&] {
        Lock lock;
        State& s = lock.state();
        copyRecords(s.text, s.photo, text256, photo1024);
        s.hasCard = true;
        // Placing a card by hand cancels a swap still waiting from SimSwapCardAfterFirstRead;
        // SimRemoveCard does the same.
        s.swapPending = false;
    });
}

SIM_API void __cdecl SimRemoveCard(void) {
    guardedVoid([] {
        Lock lock;
        lock.state().hasCard = false;
        lock.state().swapPending = false;
    });
}

SIM_API int __cdecl SimHasCard(void) {
    return guarded(
        [] {
            Lock lock;
            return lock.state().hasCard ? 1 : 0;
        },
        0);
}

SIM_API int __cdecl SimLoadCardFile(const char* path) {
    return guarded(
        [&] {
            simcard::CardSetup setup;
            // This text survives only for a null path, where `&&` skips loadCardFile.
            std::string error = "no card file path given";
            // The file is read before taking the lock: a poll never waits for the disk.
            const bool ok = path != nullptr && simcard::loadCardFile(path, setup, error, simreader::ansiLeadByte);
            Lock lock;
            State& s = lock.state();
            // A failed load only records the message; the card and reader settings remain as they
            // were.
            if (!ok) {
                s.loadError = error;
                return -1;
            }
            simreader::applyCard(s, setup);
            return 0;
        },
        -1);
}

// Builds the records for the caller without applying them: of the reader's state only loadError
// changes, and success empties it.
SIM_API int __cdecl SimBuildCardFile(const char* path, unsigned char* text256, unsigned char* photo1024) {
    return guarded(
        [&] {
            simcard::CardSetup setup;
            std::string error = "no card file path given";
            const bool ok = path != nullptr && simcard::loadCardFile(path, setup, error, simreader::ansiLeadByte);
            {
                Lock lock;
                lock.state().loadError = ok ? "" : error;
            }
            if (!ok)
                return -1;
            // The buffers are written only after a successful build. Either may be null, and one
            // that is given must hold the whole record.
            if (text256 != nullptr)
                std::memcpy(text256, setup.text.data(), setup.text.size());
            if (photo1024 != nullptr)
                std::memcpy(photo1024, setup.photo.data(), setup.photo.size());
            return 0;
        },
        -1);
}

SIM_API void __cdecl SimSetTextInfo(int index, const char* text) {
    guardedVoid([&] {
        if (index < 1 || index > simcard::kTextInfoFields)
            return;
        Lock lock;
        State& s = lock.state();
        // The index counts from 1, the arrays from 0. Null text switches the override off; "" is
        // an override with empty text.
        s.textOverridden[index - 1] = text != nullptr;
        s.textRaw[index - 1] = false;
        s.textOverride[index - 1] = text ? std::string(text).substr(0, simreader::kTextInfoBytes - 1) : "";
    });
}

SIM_API void __cdecl SimSetTextInfoRaw(int index, const unsigned char* bytes, int length) {
    guardedVoid([&] {
        // A length out of range drops the whole call instead of shortening the data. Zero is
        // allowed and gives an empty override.
        if (index < 1 || index > simcard::kTextInfoFields || bytes == nullptr || length < 0 ||
            length > simreader::kRawTextInfoBytes)
            return;
        Lock lock;
        State& s = lock.state();
        s.textOverridden[index - 1] = true;
        s.textRaw[index - 1] = true;
        // Assigned with an explicit length, so zero bytes inside the data are kept.
        s.textOverride[index - 1].assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    });
}

SIM_API void __cdecl SimFailCall(const char* name, int read, int result) {
    guardedVoid([&] {
        if (name == nullptr || read < 0 || read > 2)
            return;
        Lock lock;
        State& s = lock.state();
        auto it = s.failures.find(name);
        // The table holds only names with at least one non-zero result. Clearing an unknown name
        // therefore adds nothing, and a new entry starts as three zeros. Setting read 1 to -1
        // gives {0, -1, 0}; setting it back to 0 makes all three zero and erases the entry.
        if (it == s.failures.end()) {
            if (result == 0)
                return;
            it = s.failures.emplace(name, std::array<int, 3>{}).first;
        }
        it->second[read] = result;
        if (it->second[0] == 0 && it->second[1] == 0 && it->second[2] == 0)
            s.failures.erase(it);
    });
}

SIM_API int __cdecl SimGetCallLog(char* buffer, int size) {
    return guarded(
        [&] {
            Lock lock;
            // Copied while the lock is held, so an export that clears the log can't change it
            // halfway through.
            return simlog::copyOut(lock.state().log, buffer, size);
        },
        0);
}

SIM_API void __cdecl SimClearCallLog(void) {
    guardedVoid([] {
        Lock lock;
        lock.state().log.clear();
    });
}

SIM_API int __cdecl SimGetLoadError(char* buffer, int size) {
    return guarded(
        [&] {
            Lock lock(Lock::Caller::Control);
            return simlog::copyOut(lock.state().loadError, buffer, size);
        },
        0);
}

SIM_API void __cdecl SimSwapCardAfterFirstRead(const unsigned char* text256, const unsigned char* photo1024) {
    guardedVoid([&] {
        Lock lock;
        State& s = lock.state();
        // The records are copied now, so the caller's buffers needn't outlive the call. The card
        // currently on the reader is left alone.
        copyRecords(s.swapText, s.swapPhoto, text256, photo1024);
        s.swapPending = true;
    });
}

// ---- Misbehaving calls ----

SIM_API void __cdecl SimSetFpuChange(const char* name, int on) {
    guardedVoid([&] {
        if (name != nullptr)
            simreader::setFpuChange(name, on != 0);
    });
}

// Takes no state lock, as the hooks have their own, so a blocked call can be released whatever the
// state lock is doing.
SIM_API void __cdecl SimBlockCall(const char* name, int on) {
    guardedVoid([&] {
        if (name != nullptr)
            simreader::setBlocked(name, on != 0);
    });
}

SIM_API int __cdecl SimBlockedCalls(void) {
    return guarded([] { return simreader::blockedCallers(); }, 0);
}

}  // extern "C"
