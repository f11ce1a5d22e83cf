// console_out.cpp - WriteConsoleW for a console, UTF-8 bytes otherwise.
#include "console_out.h"

#include <windows.h>

#include "text_win.h"

namespace idcard {
namespace {

// One lock for both streams, so a line from the worker and one from the main
// thread never interleave.
class OutputLock {
public:
    OutputLock() { InitializeCriticalSection(&m_cs); }
    ~OutputLock() { DeleteCriticalSection(&m_cs); }
    void enter() { EnterCriticalSection(&m_cs); }
    void leave() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

OutputLock& outputLock() {
    static OutputLock lock;
    return lock;
}

void writeAll(HANDLE handle, const char* data, size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
        if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return;  // closed pipe: drop the rest
        data += written;
        size -= written;
    }
}

void writeTo(DWORD which, const std::string& utf8) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || utf8.empty()) return;
    outputLock().enter();
    DWORD mode;
    if (GetConsoleMode(handle, &mode)) {
        // A console shows UTF-16 whatever its code page is set to.
        const std::wstring wide = utf8ToWide(utf8);
        const wchar_t* data = wide.data();
        size_t left = wide.size();
        while (left > 0) {
            DWORD written = 0;
            const DWORD chunk = left > 0x4000 ? 0x4000 : static_cast<DWORD>(left);
            if (!WriteConsoleW(handle, data, chunk, &written, nullptr) || written == 0) break;
            data += written;
            left -= written;
        }
    } else {
        writeAll(handle, utf8.data(), utf8.size());
    }
    outputLock().leave();
}

}  // namespace

void writeOut(const std::string& utf8) { writeTo(STD_OUTPUT_HANDLE, utf8); }
void writeErr(const std::string& utf8) { writeTo(STD_ERROR_HANDLE, utf8); }

}  // namespace idcard
