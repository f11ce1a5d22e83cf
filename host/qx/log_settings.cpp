// log_settings.cpp - reads the log file name and level filter from the
// environment or from qx.ini beside the library.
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

void readLogSettings(LogSettings& out) {
    out.file[0] = '\0';
    out.level = kDefaultLogLevel;

    const EnvResult envFile = readEnv(kEnvFile, out.file, MAX_PATH);
    char levelText[32];
    const EnvResult envLevel = readEnv(kEnvLevel, levelText, sizeof levelText);
    const bool levelFromEnv = envLevel == EnvResult::Value && parseLevel(levelText, out.level);
    if (envFile != EnvResult::Absent && levelFromEnv) return;

    char dir[MAX_PATH];
    char ini[MAX_PATH];
    if (!moduleDirectory(dir) || !joinPath(ini, dir, kIniName)) return;
    if (GetFileAttributesA(ini) == INVALID_FILE_ATTRIBUTES) return;

    if (envFile == EnvResult::Absent) {
        char file[MAX_PATH];
        const DWORD n = GetPrivateProfileStringA(kIniSection, "file", "", file, MAX_PATH, ini);
        // A relative name is taken from the library's folder, not from
        // whatever the host's current directory happens to be. A value that
        // filled the buffer may have been cut, so it is not used.
        if (file[0] == '\0' || n >= MAX_PATH - 1) {
            out.file[0] = '\0';
        } else if (isAbsolute(file)) {
            std::memcpy(out.file, file, sizeof file);
        } else {
            joinPath(out.file, dir, file);
        }
    }
    if (!levelFromEnv) {
        char text[32];
        GetPrivateProfileStringA(kIniSection, "level", "", text, sizeof text, ini);
        int level = kDefaultLogLevel;
        if (parseLevel(text, level)) out.level = level;
    }
}

}  // namespace qx
