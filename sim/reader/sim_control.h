// sim_control.h - scripting interface of the simulated reader, trendcote.dll.
//
// Beside the vendor entry points, the simulated reader exports these cdecl
// functions so that tests (and tools) can decide what the "hardware" does.
// Everything here is process-wide state of the loaded trendcote.dll and is
// safe to call from any thread.
//
// Read phases. The reader counts a port session (open .. close) as the first
// read of a pass unless it follows a session in which GetSAMID and ReadCard
// both succeeded; that next session is the second read. Detection opens made
// during initialisation are therefore first-read sessions. A failed open
// counts as a session too (the one after it is a first read); calls outside
// a session (COM_SearchCOM, GetTextInfo) take the phase the next session
// would get.
#ifndef SIM_CONTROL_H
#define SIM_CONTROL_H

#ifdef SIM_BUILDING_READER
#define SIM_API __declspec(dllexport)
#else
#define SIM_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Back to a bare state: no connection answers, the search finds nothing, no
// card, SAM identifier 16 zero bytes, no scripted failures, texts or delays,
// the call log empty (the call times of SimGetCallTime stay). (At load, the
// card file, if any, is applied instead; see README.)
SIM_API void __cdecl SimReset(void);

// Connections. `names` is a ';'-separated list of port names on which
// COM_OpenPort succeeds ("" or NULL: none). SimSetSearchResult(NULL) makes
// COM_SearchCOM fail; otherwise it writes `name` (at most 9 characters) and
// returns 0.
SIM_API void __cdecl SimSetComPorts(const char* names);
SIM_API void __cdecl SimSetSearchResult(const char* name);
SIM_API void __cdecl SimSetUsb(int answers);
SIM_API void __cdecl SimSetHid(int answers);
SIM_API void __cdecl SimSetSamId(const unsigned char* id16);

// The reader moved by hand, the card staying on it. SimUnplugReader: no
// connection answers and the search finds nothing, and what answered is
// remembered; SimReplugReader brings back what was remembered (nothing when
// the reader is not unplugged). SimMoveReader plugs the reader in at one
// place only: "usb", "hid", or a port name such as "COM5" (at most 9
// characters), on which COM_OpenPort then answers and which COM_SearchCOM
// finds; it also ends an unplugging.
SIM_API void __cdecl SimUnplugReader(void);
SIM_API void __cdecl SimReplugReader(void);
SIM_API void __cdecl SimMoveReader(const char* connection);

// The card on the reader: the raw 256-byte text record and 1024-byte photo
// record that ReadCard serves. SimRemoveCard makes every ReadCard fail.
SIM_API void __cdecl SimPlaceCard(const unsigned char* text256, const unsigned char* photo1024);
SIM_API void __cdecl SimRemoveCard(void);
SIM_API int __cdecl SimHasCard(void);

// Places the card a card file describes (UTF-8 INI, see sim/README.md) and
// applies its [reader] section. 0 success; -1 unreadable or invalid file.
SIM_API int __cdecl SimLoadCardFile(const char* path);

// Builds the records of a card file into caller buffers without placing it.
SIM_API int __cdecl SimBuildCardFile(const char* path, unsigned char* text256, unsigned char* photo1024);

// What GetTextInfo writes for field `index` (1 to 9), bypassing decoding of
// the record: `text` is copied as raw bytes (ANSI), NULL restores decoding.
SIM_API void __cdecl SimSetTextInfo(int index, const char* text);

// A misbehaving vendor library, for tests of the caller's buffer: GetTextInfo
// writes exactly these `length` bytes (at most 256) for field `index`, with no
// terminator added and beyond the 70 bytes the contract allows.
// SimSetTextInfo(index, NULL) restores decoding.
SIM_API void __cdecl SimSetTextInfoRaw(int index, const unsigned char* bytes, int length);

// Makes the entry point `name` (e.g. "USB_ReadCard", "HID_GetSAMStatus",
// "COM_OpenPort") return `result` on the first read of a pass (read 1), the
// second read (read 2), or always (read 0). result 0 removes the failure.
SIM_API void __cdecl SimFailCall(const char* name, int read, int result);

// The ordered call log of the vendor entry points, one call a line, each
// line ending in '\n':
// "USB_OpenPort()", "COM_OpenPort(COM3)", "COM_SearchCOM()",
// "HID_GetSAMStatus()", "USB_GetSAMID()", "USB_ReadCard()", "USB_ClosePort()",
// "GetTextInfo(6)". Copies as much as fits (zero-terminated) and returns the
// size the whole log needs, terminator included.
SIM_API int __cdecl SimGetCallLog(char* buffer, int size);
SIM_API void __cdecl SimClearCallLog(void);

// Delays, for benchmarks and for tests of a slow or hung reader: every call
// of the entry point `name` ("USB_ReadCard"; "*" for every entry point
// without a delay of its own) first waits `ms` milliseconds, outside the
// simulator's lock, then does its work (so a card taken away meanwhile is
// seen). ms 0 removes the delay; a negative ms (SIM_DELAY_FOREVER) waits
// until the delay is set again. Setting a delay releases at once the calls
// waiting on the one it replaces, so SimSetCallDelay(name, 0) ends a hung
// call; SimReset removes every delay and releases every waiting call.
#define SIM_DELAY_FOREVER (-1)
SIM_API void __cdecl SimSetCallDelay(const char* name, int ms);

// Time spent inside the entry points since the library was loaded, delays
// included, measured from entry to return: total microseconds and number of
// finished calls of `name`, or of every entry point for "*" or NULL. Calls
// in flight are not counted. Either pointer may be NULL.
SIM_API void __cdecl SimGetCallTime(const char* name, long long* microseconds, long long* calls);

// The entry point calls in flight now (entered and not yet returned, delays
// included) and the QueryPerformanceCounter value at the last return (0
// before any), so that a benchmark can tell how much of a pass was left at a
// moment it chose. Either pointer may be NULL.
SIM_API void __cdecl SimGetCallActivity(long long* inFlight, long long* lastReturn);

// Why the last card file (the one applied at load, an edit of it that still
// failed 200 ms later, or SimLoadCardFile's) was refused, e.g.
// "simcard.ini: line 7: unknown key 'nmae' in [card]"; "" when it was
// applied or there was none. Same copy rules as SimGetCallLog.
SIM_API int __cdecl SimGetLoadError(char* buffer, int size);

// Once the next first read of a pass (read 1) has read the card, the card on
// the reader becomes this one, so the second read of that pass reads it: a
// card swapped mid-pass. SimPlaceCard or SimRemoveCard cancel a pending swap.
SIM_API void __cdecl SimSwapCardAfterFirstRead(const unsigned char* text256, const unsigned char* photo1024);

// ---- Misbehaving calls ----

// Makes the entry point `name` change the caller's floating-point settings
// at the end of every call (on 1; on 0 stops it): the x87 control word gets
// single precision and rounding toward zero, MXCSR rounding toward zero with
// flush-to-zero and denormals-are-zero.
SIM_API void __cdecl SimSetFpuChange(const char* name, int on);

// Makes every call of `name` block at its start, before it is logged, until
// SimBlockCall(name, 0) releases it (and the calls waiting). SimReset
// releases every blocked call too.
SIM_API void __cdecl SimBlockCall(const char* name, int on);

// How many calls are waiting in SimBlockCall's block right now.
SIM_API int __cdecl SimBlockedCalls(void);

#ifdef __cplusplus
}
#endif

#endif
