/* windows.h - what recogn.h takes from the Windows SDK, for the host that
 * checks the Visual C++ import library: it is built by clang in MSVC mode
 * without the SDK or a C runtime (this machine has neither), so the one type
 * the header names is declared here. */
#ifndef RECOGN_MSVC_LINK_WINDOWS_H
#define RECOGN_MSVC_LINK_WINDOWS_H

typedef struct HBITMAP__* HBITMAP;

#endif
