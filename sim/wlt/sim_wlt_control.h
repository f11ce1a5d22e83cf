// sim_wlt_control.h - scripting interface of the simulated photo decoder, WltRS.dll.
#ifndef SIM_WLT_CONTROL_H
#define SIM_WLT_CONTROL_H

#ifdef SIM_BUILDING_WLT
#define SIM_WLT_API __declspec(dllexport)
#else
#define SIM_WLT_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Forces the result of GetBmp for `mode` (1 or 2): `result` is returned
// without decoding or writing anything. SimBmpDecode(mode) restores real
// decoding for that mode; SimBmpReset restores it for both, ends a
// SimBmpSetFpuChange and a SimBmpSetOutput, removes the delay and clears the
// log (the call times stay).
SIM_WLT_API void __cdecl SimBmpSetResult(int mode, int result);
SIM_WLT_API void __cdecl SimBmpDecode(int mode);
SIM_WLT_API void __cdecl SimBmpReset(void);

// Every GetBmp call first waits `ms` milliseconds, outside the decoder's
// lock (0: no delay; a negative ms, SIM_BMP_DELAY_FOREVER, waits until the
// delay is set again). Setting the delay releases at once the calls waiting
// on the old one, so SimBmpSetDelay(0) ends a hung GetBmp; SimBmpReset
// removes the delay too.
#define SIM_BMP_DELAY_FOREVER (-1)
SIM_WLT_API void __cdecl SimBmpSetDelay(int ms);

// Time spent inside GetBmp since the library was loaded, delay included:
// total microseconds and number of finished calls. Either may be NULL.
SIM_WLT_API void __cdecl SimBmpGetCallTime(long long* microseconds, long long* calls);

// Call log, one line per GetBmp call: "GetBmp(<path>,<mode>)=<result>".
// Same copy rules as SimGetCallLog.
SIM_WLT_API int __cdecl SimBmpGetCallLog(char* buffer, int size);

// Makes GetBmp (in a mode that decodes) write exactly these `size` bytes as
// the bitmap, whatever the record, and return 1: a test's own picture.
// NULL restores decoding; SimBmpReset does too.
SIM_WLT_API void __cdecl SimBmpSetOutput(const unsigned char* bytes, int size);

// Makes GetBmp change the caller's floating-point settings at the end of
// every call (on 1; on 0 stops it), as SimSetFpuChange of trendcote.dll does.
SIM_WLT_API void __cdecl SimBmpSetFpuChange(int on);

#ifdef __cplusplus
}
#endif

#endif
