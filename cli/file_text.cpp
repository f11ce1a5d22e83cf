// file_text.cpp - CreateFileW and ReadFile in a loop.
#include "file_text.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace idcard {
namespace {

// Sharing for delete lets another program rename or remove the file meanwhile. The caller closes
// the handle.
HANDLE openShared(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// Reads from the handle's current position, which readFileEnd relies on. After a failure `text`
// may hold part of the data.
bool readUpTo(HANDLE file, std::size_t limit, std::string* text) {
    text->clear();
    std::vector<char> buffer(4096);
    while (text->size() < limit) {
        DWORD got = 0;
        // Narrows the last read to what the limit leaves: for 5000 bytes, 4096 and then 904.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), limit - text->size()));
        if (!ReadFile(file, buffer.data(), want, &got, nullptr)) return false;
        // A successful read of no bytes is the end of the file.
        if (got == 0) break;
        text->append(buffer.data(), got);
    }
    return true;
}

}  // namespace

bool readFileText(const std::wstring& path, std::size_t limit, std::string* text) {
    const HANDLE file = openShared(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = readUpTo(file, limit, text);
    CloseHandle(file);
    return ok;
}

bool readFileEnd(const std::wstring& path, std::size_t limit, std::string* text) {
    const HANDLE file = openShared(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) != FALSE;
    // A 10000-byte file with a limit of 4096 is read from byte 5904, so the text can begin in
    // mid-line. The limit still holds if the file grows meanwhile.
    if (ok && static_cast<unsigned long long>(size.QuadPart) > limit) {
        LARGE_INTEGER from = {};
        from.QuadPart = size.QuadPart - static_cast<LONGLONG>(limit);
        ok = SetFilePointerEx(file, from, nullptr, FILE_BEGIN) != FALSE;
    }
    if (ok) ok = readUpTo(file, limit, text);
    CloseHandle(file);
    return ok;
}

}  // namespace idcard
