// serve_read_host.cpp - the direct read that serve_bench.mjs sets the
// service's POST /v1/read against: a C host that loads recogn.dll beside it,
// initialises it once, and for every line "read" on standard input makes
// one ReadIdCard and one GetIdCardData(28) (the card with its photo), then
// prints "<result> <bytes> <microseconds in all> <microseconds of the fetch>". The card comes from the
// simulated reader's RECOGN_SIM_CARD.
#include <windows.h>

#include <recogn.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

template <typename T>
T exportOf(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int main() {
    const HMODULE recogn = LoadLibraryW(L"recogn.dll");
    if (!recogn) {
        std::fprintf(stderr, "serve_read_host: recogn.dll does not load\n");
        return 1;
    }
    const auto init = exportOf<int(RECOGN_CDECL*)(void)>(recogn, "InitIdCard");
    const auto deinit = exportOf<int(RECOGN_CDECL*)(void)>(recogn, "DeinitIdCard");
    const auto read = exportOf<int(RECOGN_CDECL*)(void)>(recogn, "ReadIdCard");
    const auto data = exportOf<int(RECOGN_CDECL*)(int, char*)>(recogn, "GetIdCardData");
    if (!init || !deinit || !read || !data || init() != 0) {
        std::fprintf(stderr, "serve_read_host: no reader\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<char> buffer(96 * 1024 + 1);
    char line[64];
    while (std::fgets(line, sizeof line, stdin) && std::strncmp(line, "read", 4) == 0) {
        LARGE_INTEGER begin, read_, end;
        QueryPerformanceCounter(&begin);
        const int result = read();
        QueryPerformanceCounter(&read_);
        const int bytes = result == 0 ? data(RECOGN_WHOLE_CARD_PHOTO, buffer.data()) : -1;
        QueryPerformanceCounter(&end);
        const auto us = [&](const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
            return (to.QuadPart - from.QuadPart) * 1000000 / frequency.QuadPart;
        };
        std::printf("%d %d %lld %lld\n", result, bytes, us(begin, end), us(read_, end));
        std::fflush(stdout);
    }
    deinit();
    return 0;
}
