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

#if defined(_MSC_VER) && !defined(__clang__)
#include <xmmintrin.h>
#endif

struct FpuState {
    unsigned short x87;  // x87 control word
    unsigned int mxcsr;  // SSE control and status register
};

inline FpuState readFpuState() {
    FpuState s;
#if defined(__GNUC__)
    __asm__ __volatile__("fnstcw %0" : "=m"(s.x87));
    __asm__ __volatile__("stmxcsr %0" : "=m"(s.mxcsr));
#else
    unsigned short cw;
    __asm fnstcw cw
    s.x87 = cw;
    s.mxcsr = _mm_getcsr();
#endif
    return s;
}

inline void writeFpuState(const FpuState& s) {
#if defined(__GNUC__)
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(s.x87));
    __asm__ __volatile__("ldmxcsr %0" : : "m"(s.mxcsr));
#else
    unsigned short cw = s.x87;
    __asm fnclex
    __asm fldcw cw
    _mm_setcsr(s.mxcsr);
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
