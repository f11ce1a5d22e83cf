// control_exports.cpp - the cdecl scripting exports of sim_wlt_control.h.
#define SIM_BUILDING_WLT
#include "sim_wlt_control.h"

#include "call_log.h"
#include "call_timing.h"
#include "wlt_state.h"

namespace {

// These setters change the decoder's shared state under simwlt::Lock, and GetBmp reads it on its
// next call. The mode check keeps indexes within the per-mode arrays; other modes are ignored
// silently. Delay and call time live in simtiming under the name "GetBmp" and are reached without
// that lock.
bool validMode(int mode) { return mode == 1 || mode == 2; }

}  // namespace

extern "C" {

SIM_WLT_API void __cdecl SimBmpSetResult(int mode, int result) {
    if (!validMode(mode))
        return;
    simwlt::Lock lock;
    lock.state().forced[mode] = true;
    lock.state().forcedResult[mode] = result;
}

SIM_WLT_API void __cdecl SimBmpDecode(int mode) {
    if (!validMode(mode))
        return;
    simwlt::Lock lock;
    lock.state().forced[mode] = false;
}

SIM_WLT_API void __cdecl SimBmpReset(void) {
    {
        simwlt::Lock lock;
        simwlt::State& s = lock.state();
        // forcedResult keeps its old values, which GetBmp does not read while forced is false.
        s.forced[1] = s.forced[2] = false;
        s.fpuChange = false;
        s.log.clear();
        s.fixedOutput = false;
        s.output.clear();
    }
    // Runs after the block above has released the decoder's lock.
    simtiming::clearDelays();
}

SIM_WLT_API void __cdecl SimBmpSetDelay(int ms) { simtiming::setDelay("GetBmp", ms); }

SIM_WLT_API void __cdecl SimBmpGetCallTime(long long* microseconds, long long* calls) {
    long long us = 0, n = 0;
    simtiming::callTime("GetBmp", us, n);
    if (microseconds != nullptr) *microseconds = us;
    if (calls != nullptr) *calls = n;
}

SIM_WLT_API int __cdecl SimBmpGetCallLog(char* buffer, int size) {
    simwlt::Lock lock;
    return simlog::copyOut(lock.state().log, buffer, size);
}

SIM_WLT_API void __cdecl SimBmpSetOutput(const unsigned char* bytes, int size) {
    // A negative size is refused only with real bytes; null restores decoding whatever the size.
    // Non-null bytes with size 0 make GetBmp write an empty file.
    if (bytes != nullptr && size < 0)
        return;
    simwlt::Lock lock;
    simwlt::State& s = lock.state();
    s.fixedOutput = bytes != nullptr;
    s.output = bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)) : "";
}

SIM_WLT_API void __cdecl SimBmpSetFpuChange(int on) {
    simwlt::Lock lock;
    lock.state().fpuChange = on != 0;
}

}  // extern "C"
