// log_settings.h - where qxWriteInfo writes its file and which levels pass.
//
// Each setting comes from the environment if the variable exists there
// (QX_LOG_FILE, QX_LOG_LEVEL), else from qx.ini beside qx.dll (section [log],
// keys file= and level=), else the default: no file, level 4.
//
// A host or a test can change them at run time. The environment is looked up
// for every line: that is a search of the process's own memory, no system
// call. The library's folder is found once; qx.ini is looked at only when a
// recheck is due (at most once a second, see log_exports.cpp) and read again
// only when its last-write time or size changed, so a line costs no file
// access for its settings.
#ifndef QX_LOG_SETTINGS_H
#define QX_LOG_SETTINGS_H

#include <windows.h>

namespace qx {

constexpr int kDefaultLogLevel = 4;

struct LogSettings {
    char file[MAX_PATH];  // empty: no log file
    int level;            // a line is written when its level <= this
};

// The settings for the next line. Never fails: unusable values (too long,
// not a number) count as not set. recheckIni: look at qx.ini's time stamp
// now (it is always looked at on the first call). Not locked itself: the
// caller holds logLock().
void currentLogSettings(LogSettings& out, bool recheckIni);

// Parses a whole decimal number, optionally signed, surrounded by blanks at
// most. False for anything else.
bool parseLevel(const char* text, int& level);

}  // namespace qx

#endif
