// call_hooks.h - per-entry-point misbehaviour of the simulated reader that
// the main state cannot express: a call that changes the caller's
// floating-point settings, and a call that blocks until a test releases it.
// Kept apart from the reader state's lock, since a blocked call must not
// hold that lock while it waits.
#ifndef SIM_READER_CALL_HOOKS_H
#define SIM_READER_CALL_HOOKS_H

#include <string>

namespace simreader {

// At the start of an entry point: waits while `name` is blocked. At its end
// (after the reader state's lock is released): changes the caller's
// floating-point settings if that is scripted for `name`.
class CallHooks {
public:
    explicit CallHooks(const char* name);
    ~CallHooks();
    CallHooks(const CallHooks&) = delete;
    CallHooks& operator=(const CallHooks&) = delete;

private:
    std::string m_name;
};

void setFpuChange(const std::string& name, bool on);
void setBlocked(const std::string& name, bool on);
int blockedCallers();
void resetHooks();  // nothing blocked (waiting callers go on), nothing changed

}  // namespace simreader

#endif
