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
// SimBmpSetFpuChange and clears the log.
SIM_WLT_API void __cdecl SimBmpSetResult(int mode, int result);
SIM_WLT_API void __cdecl SimBmpDecode(int mode);
SIM_WLT_API void __cdecl SimBmpReset(void);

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
