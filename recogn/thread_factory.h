// thread_factory.h - how the worker thread is created and started. Variables
// rather than direct calls so that tests can make either step fail.
#ifndef RECOGN_THREAD_FACTORY_H
#define RECOGN_THREAD_FACTORY_H

#include <windows.h>

typedef HANDLE(WINAPI* CreateThreadFn)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD);
extern CreateThreadFn g_pfnCreateThread;

typedef DWORD(WINAPI* ResumeThreadFn)(HANDLE);
extern ResumeThreadFn g_pfnResumeThread;

#endif
