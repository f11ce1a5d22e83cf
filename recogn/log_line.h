// log_line.h - the library's way to the host's log. Every line goes to
// qxWriteInfo through writeLog, with its own format and arguments; a line
// repeated faster than about ten times a second is counted instead of written
// and reported as one count line (the rules are log_limiter.h's).
#ifndef RECOGN_LOG_LINE_H
#define RECOGN_LOG_LINE_H

#include "qx_api.h"

// Formats the line (narrow strings and integers, as qxWriteInfo takes them),
// writes the count lines now due, and tells whether this copy is to be
// written. Never throws; true when it cannot tell.
bool logLineAdmitted(int level, const char* format, ...);

// Writes every count still pending, so that none is lost when the library is
// done with the log (DeinitIdCard).
void flushLogCounts();

template <typename... Args>
void writeLog(int level, const char* format, Args... args) {
    if (logLineAdmitted(level, format, args...)) qxWriteInfo(level, format, args...);
}

#endif
