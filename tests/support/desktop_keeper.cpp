// desktop_keeper.cpp - keeps a Wine prefix's desktop open for a whole test
// run. Wine starts the desktop process (explorer.exe /desktop) for the first
// program that needs a window and ends it shortly after the last program on
// the desktop ends; one a test starts keeps that test's output open (it takes
// the test's standard error), so ctest waits for it until the test's timeout.
// The run's fixture starts this program once, without its standard handles:
// it starts the desktop, stays on it until the prefix's wineserver stops, and
// no test starts one.
#include <windows.h>

int main() {
    // One keeper per prefix: a second run on the same server finds it there.
    const HANDLE single = CreateMutexA(nullptr, FALSE, "recogn-test-desktop-keeper");
    const bool first = single && GetLastError() != ERROR_ALREADY_EXISTS;
    if (first && !GetDesktopWindow()) return 1;
    // Ready: the fixture waits for this file in the current folder.
    const HANDLE ready =
        CreateFileA("desktop-keeper.ready", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    if (first) Sleep(INFINITE);
    return 0;
}
