// fpu_change.h - what a misbehaving vendor library does to the caller's
// floating-point settings: the simulated DLLs apply it at the end of a call
// when a test asks them to. The x87 control word gets single precision and
// rounding toward zero, MXCSR rounding toward zero with flush-to-zero and
// denormals-are-zero; no exception is unmasked, so nothing faults here.
#ifndef SIM_FPU_CHANGE_H
#define SIM_FPU_CHANGE_H

#include "fpu_guard.h"

namespace simfpu {

inline FpuState changed(FpuState s) {
    s.x87 = static_cast<unsigned short>((s.x87 & ~0x0F00u) | 0x0C00u);
    s.mxcsr = (s.mxcsr & ~0x6000u) | 0x6000u | 0x8040u;
    return s;
}

inline void changeCallersFpu() { writeFpuState(changed(readFpuState())); }

}  // namespace simfpu

#endif
