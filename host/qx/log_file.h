// log_file.h - appends one stamped line to the log file.
#ifndef QX_LOG_FILE_H
#define QX_LOG_FILE_H

#include <cstddef>

namespace qx {

// Longest text of one line, terminator included; longer texts are cut.
constexpr std::size_t kMaxLogText = 4096;

// Appends "YYYY-MM-DD hh:mm:ss.mmm [level] text\r\n" to path, bytes as given.
// The file is opened for each line and shared, so other processes and
// editors can read (or delete) it while the host runs. False on failure.
bool appendLogLine(const char* path, int level, const char* text, std::size_t length);

}  // namespace qx

#endif
