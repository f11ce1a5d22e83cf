// module.cpp - this library's own module handle, recorded at process attach;
// initialisation finds the library's directory (and the vendor DLLs) by it.
#include <windows.h>

HMODULE g_hModule = nullptr;
