// fpu_guard.h - keeps the vendor libraries' floating-point settings out of
// the host. Reader libraries are known to change the x87 control word or
// MXCSR (precision, rounding, exception masks) and leave it so; a host that
// relies on its own settings (.NET and Delphi hosts do) then fails later, far
// from the cause. Every call into trendcote.dll or WltRS.dll, the loading of
// them included, goes through fpuGuarded: the caller's x87 control word and
// MXCSR are saved before the call and restored after it, and x87 exception
// flags the call raised are cleared so that none fires later in the host.
#ifndef RECOGN_FPU_GUARD_H
#define RECOGN_FPU_GUARD_H

#include <utility>

#if !defined(__GNUC__)
#include <immintrin.h>
#endif

struct FpuState {
    unsigned short x87;  // x87 control word
    unsigned int mxcsr;  // SSE control and status register
};

#if !defined(__GNUC__)
// MSVC has no inline assembly for x64, and its x87 functions differ by
// architecture (__control87_2 exists on x86 only and speaks an abstract
// format; _control87 on x64 reaches MXCSR alone). FXSAVE and FXRSTOR, as
// intrinsics, reach the x87 control and status words and MXCSR in their
// hardware form on both. The 512-byte area holds the control word at byte 0,
// the status word at byte 2 and MXCSR at byte 24.
namespace fpu_guard_detail {

struct alignas(16) FxArea {
    unsigned char bytes[512];
};

inline unsigned short loadU16(const FxArea& a, int at) {
    return static_cast<unsigned short>(a.bytes[at] | (a.bytes[at + 1] << 8));
}
inline unsigned int loadU32(const FxArea& a, int at) {
    return static_cast<unsigned int>(a.bytes[at]) | (static_cast<unsigned int>(a.bytes[at + 1]) << 8) |
           (static_cast<unsigned int>(a.bytes[at + 2]) << 16) | (static_cast<unsigned int>(a.bytes[at + 3]) << 24);
}
inline void storeU16(FxArea& a, int at, unsigned short v) {
    a.bytes[at] = static_cast<unsigned char>(v);
    a.bytes[at + 1] = static_cast<unsigned char>(v >> 8);
}
inline void storeU32(FxArea& a, int at, unsigned int v) {
    for (int i = 0; i < 4; ++i) a.bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

const int kControlWord = 0;
const int kStatusWord = 2;
const int kMxcsr = 24;
// What FNCLEX clears in the status word: the exception flags, stack fault,
// error summary and busy bits.
const unsigned short kStatusExceptionBits = 0x80FF;

}  // namespace fpu_guard_detail
#endif

inline FpuState readFpuState() {
    FpuState s;
#if defined(__GNUC__)
    __asm__ __volatile__("fnstcw %0" : "=m"(s.x87));
    __asm__ __volatile__("stmxcsr %0" : "=m"(s.mxcsr));
#else
    using namespace fpu_guard_detail;
    FxArea area;
    _fxsave(&area);
    s.x87 = loadU16(area, kControlWord);
    s.mxcsr = loadU32(area, kMxcsr);
#endif
    return s;
}

inline void writeFpuState(const FpuState& s) {
#if defined(__GNUC__)
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(s.x87));
    __asm__ __volatile__("ldmxcsr %0" : : "m"(s.mxcsr));
#else
    // The rest of the x87 state (registers, tags) goes back as it was read.
    using namespace fpu_guard_detail;
    FxArea area;
    _fxsave(&area);
    storeU16(area, kControlWord, s.x87);
    storeU16(area, kStatusWord, static_cast<unsigned short>(loadU16(area, kStatusWord) & ~kStatusExceptionBits));
    storeU32(area, kMxcsr, s.mxcsr);
    _fxrstor(&area);
#endif
}

class FpuGuard {
public:
    FpuGuard() : m_saved(readFpuState()) {}
    ~FpuGuard() { writeFpuState(m_saved); }
    FpuGuard(const FpuGuard&) = delete;
    FpuGuard& operator=(const FpuGuard&) = delete;

private:
    FpuState m_saved;
};

// One call into a vendor library, fn(args...), under an FpuGuard.
template <typename Fn, typename... Args>
auto fpuGuarded(Fn fn, Args&&... args) -> decltype(fn(std::forward<Args>(args)...)) {
    FpuGuard guard;
    return fn(std::forward<Args>(args)...);
}

#endif
