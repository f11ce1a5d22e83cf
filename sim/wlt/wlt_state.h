// wlt_state.h - the simulated photo decoder's process-wide state: forced
// results per mode and the call log, behind one critical section.
#ifndef SIM_WLT_STATE_H
#define SIM_WLT_STATE_H

#include <windows.h>

#include <string>

namespace simwlt {

struct State {
    bool forced[3] = {};  // by mode 1 and 2; index 0 unused
    int forcedResult[3] = {};
    std::string log;  // "GetBmp(<path>,<mode>)=<result>\n" per call
    bool fixedOutput = false;  // write `output` instead of decoding
    std::string output;

    bool fpuChange = false;  // GetBmp changes the caller's floating-point settings
};

class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    State& state();
};

void attach();
void detach();

void logCall(State& s, const std::string& line);

}  // namespace simwlt

#endif
