// stub_wltrs.cpp - a photo decoder library without GetBmp: it loads, but has
// nothing to decode with. Initialisation accepts it; the photo step reports it.
#include <windows.h>

extern "C" __declspec(dllexport) int __stdcall StubWltVersion() { return 1; }
