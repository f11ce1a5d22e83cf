/* host.c - a host as a Visual C++ user builds it: recogn.h, recogn.lib, no
 * GetProcAddress. Built by clang in MSVC mode and linked by lld-link with no
 * C runtime (entry point hostMain), against recogn.lib and a kernel32.lib made
 * from kernel32.def. It calls all seven functions through the import library,
 * the callback included, and prints one line per step for the test script. */
#include "recogn.h"

#define STD_OUTPUT_HANDLE ((unsigned long)-11)
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static void put(const char* text) {
    unsigned long size = 0, written = 0;
    while (text[size]) ++size;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, size, &written, 0);
}

static void putNumber(int value) {
    char digits[16];
    int at = (int)sizeof digits - 1;
    unsigned int magnitude = value < 0 ? 0u - (unsigned int)value : (unsigned int)value;
    digits[at] = '\0';
    do {
        digits[--at] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--at] = '-';
    put(digits + at);
}

static void step(const char* name, int result) {
    put(name);
    put(" ");
    putNumber(result);
    put("\n");
}

static volatile int g_calls;
static volatile int g_userData;

static void RECOGN_CDECL onCard(int event, int userData) {
    if (event == RECOGN_EVENT_CARD) {
        g_userData = userData;
        ++g_calls;
    }
}

void hostMain(void) {
    char number[64];
    int waited;
    step("init", InitIdCard());
    step("read", ReadIdCard());
    if (GetIdCardData(RECOGN_RES_ID_NUMBER, number) > 0) {
        put("number ");
        put(number);
        put("\n");
    }
    step("photo", GetIdCardPhoto() != 0);
    step("discern", DiscernIdCard(onCard, 4711));
    for (waited = 0; g_calls == 0 && waited < 200; ++waited) Sleep(50);
    step("stop", StopIdCardDiscern());
    step("callback userData", g_calls > 0 ? g_userData : -1);
    step("deinit", DeinitIdCard());
    ExitProcess(0);
}
