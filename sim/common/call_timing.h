// call_timing.h - scripted delays of a simulated DLL's entry points and the
// time its callers spend inside them: what a benchmark needs from a vendor
// library that "takes time", and what a test needs from one that hangs.
//
// A delay is waited at the start of a call, before the call takes the DLL's
// state lock, so a slow or hanging call never keeps a test from scripting
// the DLL (taking the card away, say) meanwhile. A call waits until its
// delay has passed or until the delay it waits on is set again, whichever
// comes first: setting a delay of 0 releases the calls that hang on it.
// Safe from any thread; nothing here needs DllMain.
#ifndef SIM_CALL_TIMING_H
#define SIM_CALL_TIMING_H

#include <string>

namespace simtiming {

// Waits without end (until the delay is set again).
constexpr int kForever = -1;

// The delay of the entry point `name`: ms milliseconds (0 none, a negative
// value kForever). name "*" sets the delay of every entry point that has no
// delay of its own. Releases the calls waiting on the delay it replaces.
void setDelay(const std::string& name, int ms);

// Removes every delay and releases every waiting call.
void clearDelays();

// Waits the delay of `name` (its own, else the "*" one), as described above.
void waitDelay(const char* name);

// Total time and number of finished calls of `name` ("*" or null: of every
// entry point) since the DLL was loaded. A call in flight is not counted.
void callTime(const char* name, long long& microseconds, long long& calls);

// The calls in flight now (entered, not yet returned, delays included) and
// the performance counter (QueryPerformanceCounter) at the last return, 0
// before any: enough for a benchmark to tell how much of a pass was left
// when it asked for something.
void callActivity(long long& inFlight, long long& lastReturn);

// Times one call of an entry point from its construction to its end and adds
// it to callTime's figures; waits the call's delay first.
class TimedCall {
public:
    explicit TimedCall(const char* name);
    ~TimedCall();
    TimedCall(const TimedCall&) = delete;
    TimedCall& operator=(const TimedCall&) = delete;

private:
    const char* name_;
    long long start_;
};

}  // namespace simtiming

#endif
