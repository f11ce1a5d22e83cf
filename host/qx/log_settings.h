// log_settings.h - where qxWriteInfo writes its file and which levels pass.
//
// Each setting comes from the environment if the variable exists there
// (QX_LOG_FILE, QX_LOG_LEVEL), else from qx.ini beside qx.dll (section [log],
// keys file= and level=), else the default: no file, level 4. The settings
// are read for every line, so a host or a test can change them at run time.
#ifndef QX_LOG_SETTINGS_H
#define QX_LOG_SETTINGS_H

#include <windows.h>

namespace qx {

constexpr int kDefaultLogLevel = 4;

struct LogSettings {
    char file[MAX_PATH];  // empty: no log file
    int level;            // a line is written when its level <= this
};

// Never fails: unusable values (too long, not a number) count as not set.
void readLogSettings(LogSettings& out);

// Parses a whole decimal number, optionally signed, surrounded by blanks at
// most. False for anything else.
bool parseLevel(const char* text, int& level);

}  // namespace qx

#endif
