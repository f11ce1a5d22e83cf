// file_read.cpp - whole-file read through the Win32 file calls (ANSI path).
#include "file_read.h"

#include <windows.h>

namespace qx {

bool readWholeFile(const char* path, std::size_t maxSize, std::vector<std::uint8_t>& out) {
    out.clear();
    if (path == nullptr || path[0] == '\0') return false;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;

    bool ok = false;
    LARGE_INTEGER length;
    // The 64-bit length is compared with maxSize before it is narrowed to size_t, so an oversized
    // file is refused instead of being truncated to a small size.
    if (GetFileSizeEx(file, &length) && length.QuadPart >= 0 &&
        static_cast<unsigned long long>(length.QuadPart) <= maxSize) {
        // The handle is closed by a plain call below, so a failed allocation must not leave the
        // function here.
        try {
            out.resize(static_cast<std::size_t>(length.QuadPart));
            std::size_t done = 0;
            ok = true;
            while (done < out.size()) {
                DWORD got = 0;
                const DWORD want = static_cast<DWORD>(out.size() - done);
                // Zero bytes read means the file shrank after its length was taken, which the
                // write sharing permits; without this test the loop would never end.
                if (!ReadFile(file, out.data() + done, want, &got, nullptr) || got == 0) {
                    ok = false;
                    break;
                }
                done += got;
            }
        } catch (...) {
            ok = false;
        }
    }
    CloseHandle(file);
    if (!ok) out.clear();
    return ok;
}

}  // namespace qx
