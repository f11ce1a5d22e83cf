// log_file.h - appends stamped lines to the log file, which stays open
// between lines.
#ifndef QX_LOG_FILE_H
#define QX_LOG_FILE_H

#include <cstddef>

namespace qx {

// Longest text of one line, terminator included; longer texts are cut.
constexpr std::size_t kMaxLogText = 4096;

// Appends "YYYY-MM-DD hh:mm:ss.mmm [level] text\r\n" to path, bytes as given,
// in one write that leaves nothing buffered in the process. The file is
// opened on the first line for a path and kept open (shared for reading,
// writing and deleting, so other processes and editors can read, move or
// delete it); a line for another path closes it and opens that one. With
// recheck set, a file that is no longer found under its name (moved away or
// deleted, as log rotation does) is closed and the name opened afresh, and a
// name that could not be opened is tried again; without it a failed name is
// not retried, so a bad setting costs no file access per line. False when the
// line was not written. Not locked itself: the caller holds logLock().
bool appendLogLine(const char* path, int level, const char* text, std::size_t length, bool recheck);

// Closes the open log file, if any: the file setting went empty, or the
// library is unloaded.
void closeLogFile();

}  // namespace qx

#endif
