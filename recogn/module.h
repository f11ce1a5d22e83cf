// module.h - the library's module handle (see module.cpp).
#ifndef RECOGN_MODULE_H
#define RECOGN_MODULE_H

#include <windows.h>

extern HMODULE g_hModule;

#endif
