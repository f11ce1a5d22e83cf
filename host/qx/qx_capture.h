// qx_capture.h - test hooks of the reference host library qx.dll.
//
// qxWriteInfo keeps the recent lines in memory (whatever the level filter of
// the log file) so that tests can read exactly what was logged, and the image
// functions count loads and releases.
#ifndef QX_CAPTURE_H
#define QX_CAPTURE_H

#ifdef QX_BUILDING_DLL
#define QX_CAPTURE_API __declspec(dllexport)
#else
#define QX_CAPTURE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Moves the oldest captured lines, as many whole ones as fit in size-1 bytes,
// into buffer as "<level>\t<text>\n" each, zero-terminated, and forgets them.
// Returns the bytes written without the terminator; 0 when nothing is left.
// A single line longer than the buffer is cut to fit.
QX_CAPTURE_API int __cdecl qxTakeLog(char* buffer, int size);

// Images loaded by qxLoadImage and released by qxReleaseImage so far.
QX_CAPTURE_API void __cdecl qxGetImageCounts(int* loads, int* releases);

#ifdef __cplusplus
}
#endif

#endif
