// pe_file_win.cpp - a whole file read into memory for the PE reader.
#include "pe_file_win.h"

#include <windows.h>

#include <vector>

namespace idcard {

// Checks that the path is a file, reads all of it into memory and hands the bytes to readPeFile,
// whose result is returned unchanged. Each earlier failure returns a PeFile that is still not
// valid, with the reason in error.
PeFile readPeFileAt(const std::wstring& path, bool* present) {
    constexpr LONGLONG kMaxSize = 64LL << 20;
    PeFile pe;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    *present = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!*present) {
        pe.error = "missing";
        return pe;
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        pe.error = "a file that cannot be read (error " + std::to_string(GetLastError()) + ")";
        return pe;
    }
    LARGE_INTEGER size = {};
    std::vector<unsigned char> bytes;
    // The limit is tested before the buffer is sized, which also keeps the length within the DWORD
    // that ReadFile takes.
    bool read = GetFileSizeEx(file, &size) && size.QuadPart <= kMaxSize;
    if (read) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        // An empty file skips ReadFile and counts as read; readPeFile then refuses it for lacking
        // a DOS header.
        read = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                                 got == bytes.size());
    }
    CloseHandle(file);
    if (!read) {
        pe.error = size.QuadPart > kMaxSize ? "too large for a reader library" : "a file that cannot be read";
        return pe;
    }
    return readPeFile(bytes.data(), bytes.size());
}

}  // namespace idcard
