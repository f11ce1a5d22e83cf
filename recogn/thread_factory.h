// thread_factory.h - how the worker thread is created. A variable rather than
// a direct call so that tests can make thread creation fail.
#ifndef RECOGN_THREAD_FACTORY_H
#define RECOGN_THREAD_FACTORY_H

#include <windows.h>

typedef HANDLE(WINAPI* CreateThreadFn)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD);
extern CreateThreadFn g_pfnCreateThread;

#endif
