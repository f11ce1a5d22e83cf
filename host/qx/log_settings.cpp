// log_settings.cpp - the log file name and level filter from the environment
// or from qx.ini beside the library, with qx.ini's values cached.
#include "log_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qx_module.h"

namespace qx {
namespace {

const char kEnvFile[] = "QX_LOG_FILE";
const char kEnvLevel[] = "QX_LOG_LEVEL";
const char kIniName[] = "qx.ini";
const char kIniSection[] = "log";

enum class EnvResult { Absent, Value, Unusable };

// Distinguishes an absent variable from an empty one: an empty QX_LOG_FILE
// switches the file off even when qx.ini names one.
EnvResult readEnv(const char* name, char* buffer, DWORD size) {
    buffer[0] = '\0';
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableA(name, buffer, size);
    if (n == 0) {
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? EnvResult::Absent : EnvResult::Value;
    }
    if (n >= size) {
        buffer[0] = '\0';
        return EnvResult::Unusable;
    }
    return EnvResult::Value;
}

bool isAbsolute(const char* path) {
    return path[0] == '\\' || path[0] == '/' || (path[0] != '\0' && path[1] == ':');
}

// The directory of qx.dll, ending in a separator; false when unknown.
bool moduleDirectory(char (&dir)[MAX_PATH]) {
    const DWORD n = GetModuleFileNameA(moduleHandle(), dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    char* slash = std::strrchr(dir, '\\');
    char* other = std::strrchr(dir, '/');
    if (other != nullptr && (slash == nullptr || other > slash)) slash = other;
    if (slash == nullptr) return false;
    slash[1] = '\0';
    return true;
}

// Joins dir and name into out; false (out empty) when it does not fit.
bool joinPath(char (&out)[MAX_PATH], const char* dir, const char* name) {
    const int n = std::snprintf(out, MAX_PATH, "%s%s", dir, name);
    if (n < 0 || n >= MAX_PATH) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// What qx.ini says, read again only when its time stamp or size changes.
struct IniValues {
    char file[MAX_PATH] = {};  // whole path; empty: no file (or no qx.ini)
    bool levelSet = false;
    int level = kDefaultLogLevel;
};

struct IniStamp {
    bool exists = false;
    FILETIME written = {};
    DWORD sizeLow = 0;
    DWORD sizeHigh = 0;

    bool operator==(const IniStamp& o) const {
        return exists == o.exists && written.dwLowDateTime == o.written.dwLowDateTime &&
               written.dwHighDateTime == o.written.dwHighDateTime && sizeLow == o.sizeLow && sizeHigh == o.sizeHigh;
    }
};

IniStamp stampOf(const char* path) {
    IniStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path[0] != '\0' && GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        stamp.exists = true;
        stamp.written = data.ftLastWriteTime;
        stamp.sizeLow = data.nFileSizeLow;
        stamp.sizeHigh = data.nFileSizeHigh;
    }
    return stamp;
}

void readIni(const char* dir, const char* ini, IniValues& out) {
    out = IniValues();
    char file[MAX_PATH];
    const DWORD n = GetPrivateProfileStringA(kIniSection, "file", "", file, MAX_PATH, ini);
    // A relative name is taken from the library's folder, not from whatever
    // the host's current directory happens to be. A value that filled the
    // buffer may have been cut, so it is not used.
    if (file[0] != '\0' && n < MAX_PATH - 1) {
        if (isAbsolute(file)) {
            std::memcpy(out.file, file, sizeof file);
        } else {
            joinPath(out.file, dir, file);
        }
    }
    char text[32];
    GetPrivateProfileStringA(kIniSection, "level", "", text, sizeof text, ini);
    out.levelSet = parseLevel(text, out.level);
}

// The cached values of qx.ini; its stamp is looked at when recheck is set
// and on the first call. The caller holds logLock().
const IniValues& iniValues(bool recheck) {
    static bool s_bLocated = false;
    static char s_szDir[MAX_PATH] = {};
    static char s_szIni[MAX_PATH] = {};
    static IniStamp s_stamp;
    static IniValues s_values;
    if (!s_bLocated) {
        s_bLocated = true;
        recheck = true;
        if (!moduleDirectory(s_szDir) || !joinPath(s_szIni, s_szDir, kIniName)) s_szIni[0] = '\0';
    }
    if (recheck) {
        const IniStamp now = stampOf(s_szIni);
        if (!(now == s_stamp)) {
            s_stamp = now;
            if (now.exists) {
                readIni(s_szDir, s_szIni, s_values);
            } else {
                s_values = IniValues();
            }
        }
    }
    return s_values;
}

}  // namespace

bool parseLevel(const char* text, int& level) {
    if (text == nullptr) return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0' || value < -1000000 || value > 1000000) return false;
    level = static_cast<int>(value);
    return true;
}

void currentLogSettings(LogSettings& out, bool recheckIni) {
    out.file[0] = '\0';
    out.level = kDefaultLogLevel;

    const IniValues& ini = iniValues(recheckIni);
    const EnvResult envFile = readEnv(kEnvFile, out.file, MAX_PATH);
    if (envFile == EnvResult::Absent) std::memcpy(out.file, ini.file, sizeof out.file);

    char levelText[32];
    const bool levelFromEnv =
        readEnv(kEnvLevel, levelText, sizeof levelText) == EnvResult::Value && parseLevel(levelText, out.level);
    if (!levelFromEnv && ini.levelSet) out.level = ini.level;
}

}  // namespace qx
