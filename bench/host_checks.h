// host_checks.h - what a soak or stress run checks of what the host got:
// bitmaps compared by their pixels, and the reference qx.dll's image counts.
#ifndef BENCH_HOST_CHECKS_H
#define BENCH_HOST_CHECKS_H

#include <windows.h>

#include <cstdint>
#include <utility>

namespace bench {

// A hash of a bitmap's pixels read back as 32-bit rows (FNV-1a); 0 when it
// cannot be read. `dc` is any DC the calling thread owns.
std::uint64_t bitmapHash(HBITMAP bitmap, HDC dc);

// Images loaded and released so far by the qx.dll of this process.
std::pair<int, int> imageCounts();

}  // namespace bench

#endif
