// worker.cpp - the worker's thread of worker.h.
#include "worker.h"

#include "thread_factory.h"

CreateThreadFn g_pfnCreateThread = &CreateThread;
ResumeThreadFn g_pfnResumeThread = &ResumeThread;

namespace {

// The thread id of the running worker (at most one per process), 0 when none.
std::atomic<DWORD> g_workerThreadId{0};

// A reference to the module this code is in; false when there is none to take.
bool referenceThisLibrary(HMODULE& module) {
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&g_workerThreadId),
                              &module) != FALSE;
}

}  // namespace

Worker::Worker() : m_hStopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Worker::~Worker() {
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
}

bool Worker::onWorkerThread() {
    const DWORD id = g_workerThreadId.load();
    return id != 0 && id == GetCurrentThreadId();
}

bool Worker::start(LPTHREAD_START_ROUTINE routine, void* argument) {
    m_bStop = 0;
    if (m_hStopEvent) ResetEvent(m_hStopEvent);
    HMODULE library = nullptr;
    DWORD id = 0;
    HANDLE thread = nullptr;
    if (referenceThisLibrary(library)) thread = g_pfnCreateThread(nullptr, 0, routine, argument, CREATE_SUSPENDED, &id);
    if (thread) {
        m_hLibraryRef = library;
        m_hThread = thread;
        g_workerThreadId = id;
        if (g_pfnResumeThread(thread) != static_cast<DWORD>(-1)) return true;
        // It never ran a line: ending it here leaves nothing half done.
        TerminateThread(thread, 0);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        m_hThread = nullptr;
        g_workerThreadId = 0;
    }
    if (library) FreeLibrary(library);
    m_hLibraryRef = nullptr;
    return false;
}

void Worker::requestStop() {
    m_bStop = 1;
    if (m_hStopEvent) SetEvent(m_hStopEvent);
}

void Worker::pause(DWORD ms) {
    if (m_hStopEvent) WaitForSingleObject(m_hStopEvent, ms);
    else Sleep(ms);
}

void Worker::reap(DWORD waitMs) {
    if (!m_hThread || m_bStop.load() == 0 || onWorkerThread()) return;
    if (WaitForSingleObject(m_hThread, waitMs) != WAIT_OBJECT_0) return;
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    g_workerThreadId = 0;
    m_bStopPending = false;
}

int Worker::stopAndJoin(DWORD waitMs) {
    if (!m_hThread) return 0;
    if (onWorkerThread()) return -1;
    requestStop();
    reap(waitMs);
    if (!m_hThread) return 0;
    m_bStopPending = true;
    return -2;
}

DWORD Worker::exitWorker(HMODULE library) {
    // Its id may be given to another thread once it has ended.
    DWORD mine = GetCurrentThreadId();
    g_workerThreadId.compare_exchange_strong(mine, 0);
    if (library) FreeLibraryAndExitThread(library, 0);
    return 0;
}
