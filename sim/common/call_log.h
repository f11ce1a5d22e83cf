// call_log.h - the call log both simulated DLLs keep for tests: one line per
// call, bounded so that a host polling for hours does not grow it forever,
// and copied out with the same rules by every log export. Pure C++.
#ifndef SIM_CALL_LOG_H
#define SIM_CALL_LOG_H

#include <string>

namespace simlog {

// Appends `line` and a newline; past the bound the older half is dropped,
// whole lines only.
void append(std::string& log, const std::string& line);

// Copies as much of `text` as fits into buffer (zero-terminated; nothing when
// buffer is null or size <= 0) and returns the size the whole text needs,
// terminator included.
int copyOut(const std::string& text, char* buffer, int size);

}  // namespace simlog

#endif
