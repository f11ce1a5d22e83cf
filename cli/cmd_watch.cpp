// cmd_watch.cpp - "idcard watch": continuous discernment, a line per card.
//
// The fields are fetched inside the callback, on the library's worker
// thread, while the card is current; the main thread only waits for a stop
// request (Ctrl+C, the count reached, or, for a watch without a count, the
// end of standard input) and then calls StopIdCardDiscern and DeinitIdCard
// itself, never from the callback. A watch with a count ignores standard
// input: started with it closed or at its end (as from a script), it would
// otherwise race the first card and could end having printed nothing.
// While it waits, the main thread looks at the reader's state (index 29) a
// few times a second and prints a line when the reader is lost and when it is
// found again; the library searches for it meanwhile, so the watch goes on.
// It says once on standard error that it waits for a card, and there too
// when the simulated reader refuses its edited card file (and takes it again).
#include <mutex>

#include "commands.h"
#include "console_out.h"
#include "exit_codes.h"
#include "format.h"
#include "reader_view.h"
#include "recogn_client.h"
#include "simulated_reader.h"

namespace idcard {
namespace {

// Passed as the callback's userData, so a stray call is recognised.
const int kWatchToken = 0x1DCA;

// What the callback needs. The callback's int userData cannot carry a pointer
// portably, so it lives here; only one watch runs per process.
struct WatchState {
    const RecognApi* api = nullptr;
    HANDLE stopEvent = nullptr;   // manual reset; set to end the watch
    HANDLE cleanedUp = nullptr;   // set once the library is shut down
    bool json = false;
    int limit = 0;                // 0: no limit
    int seen = 0;                 // cards printed; touched by the worker only
};
WatchState g_watch;

// How often the waiting main thread looks at the reader's state.
const DWORD kReaderPollMs = 250;

// The reader's presence as last printed (InitIdCard found it), and the lock
// that keeps the look and the line together: the main thread and the
// callback both report, so that "found again" comes before the first card
// read over the new connection.
std::mutex g_readerMutex;
bool g_readerPresent = true;

// Prints a line when the reader's presence has changed (a library without
// index 29 never does).
void reportReaderChange() {
    std::lock_guard<std::mutex> lock(g_readerMutex);
    ReaderView state;
    if (!readerViewFromJson(fetchBytes(*g_watch.api, RECOGN_READER_STATE), &state) ||
        state.present == g_readerPresent)
        return;
    g_readerPresent = state.present;
    writeOut(formatReaderLine(state, g_watch.json));
}

void __cdecl onCard(int event, int userData) {
    if (event != RECOGN_EVENT_CARD || userData != kWatchToken) return;
    if (g_watch.limit > 0 && g_watch.seen >= g_watch.limit) return;  // stop already requested
    reportReaderChange();
    CardView view;
    if (!fetchCurrentCard(*g_watch.api, &view)) {
        writeErr("idcard: a card was reported but its fields could not be read\n");
        return;
    }
    ++g_watch.seen;
    writeOut(g_watch.json ? formatWatchJson(view) : formatWatchText(g_watch.seen, view));
    if (g_watch.limit > 0 && g_watch.seen >= g_watch.limit) SetEvent(g_watch.stopEvent);
}

BOOL WINAPI onConsoleControl(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        SetEvent(g_watch.stopEvent);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // The process ends when this returns; give the main thread time to
        // stop the worker and release the reader first.
        SetEvent(g_watch.stopEvent);
        WaitForSingleObject(g_watch.cleanedUp, 4000);
        return TRUE;
    default:
        return FALSE;
    }
}

// Reads standard input until its end; then asks the watch to stop.
DWORD WINAPI watchStandardInput(LPVOID input) {
    char buffer[256];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(input), buffer, sizeof buffer, &got, nullptr) || got == 0) break;
        bool endMark = false;  // Ctrl+Z typed on a console
        for (DWORD i = 0; i < got; ++i) endMark = endMark || buffer[i] == 0x1A;
        if (endMark) break;
    }
    SetEvent(g_watch.stopEvent);
    return 0;
}

// What the watch waits for, said once before the first card.
std::string waitingLine(int limit) {
    if (limit == 0) return "idcard: waiting for cards on the reader (Ctrl+C or the end of input ends the watch)\n";
    const std::string cards = limit == 1 ? "a card" : std::to_string(limit) + " cards";
    return "idcard: waiting for " + cards + " on the reader (Ctrl+C ends the watch)\n";
}

}  // namespace

int runWatch(const RecognLibrary& library, const Options& options) {
    const RecognApi& api = library.api;
    g_watch.api = &api;
    g_watch.json = options.json;
    g_watch.limit = options.count;
    g_watch.seen = 0;
    g_readerPresent = true;
    g_watch.stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_watch.cleanedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_watch.stopEvent || !g_watch.cleanedUp) {
        writeErr("idcard: cannot create the stop event\n");
        return kExitFailure;
    }

    const int opened = openReader(library);
    if (opened != kExitOk) return opened;

    writeErr(waitingLine(g_watch.limit));
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    if (api.DiscernIdCard(onCard, kWatchToken) != 0) {
        SetConsoleCtrlHandler(onConsoleControl, FALSE);
        api.DeinitIdCard();
        writeErr("idcard: the library refused to start discernment\n");
        return kExitFailure;
    }

    // Without a standard input (started detached) only Ctrl+C ends an
    // unbounded watch. The reading thread is left blocked at exit on purpose.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (g_watch.limit == 0 && input && input != INVALID_HANDLE_VALUE) {
        const HANDLE reader = CreateThread(nullptr, 0, watchStandardInput, input, 0, nullptr);
        if (reader) CloseHandle(reader);
    }

    CardFileMonitor cardFile;
    while (WaitForSingleObject(g_watch.stopEvent, kReaderPollMs) == WAIT_TIMEOUT) {
        reportReaderChange();
        const std::string line = cardFile.check();
        if (!line.empty()) writeErr("idcard: " + line + "\n");
    }
    api.StopIdCardDiscern();
    api.DeinitIdCard();
    SetEvent(g_watch.cleanedUp);
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    // Stopped (Ctrl+C) before the count: not what was asked for. The worker
    // is joined, so `seen` is final.
    if (g_watch.limit > 0 && g_watch.seen < g_watch.limit) {
        writeErr("idcard: stopped after " + std::to_string(g_watch.seen) + " of " + std::to_string(g_watch.limit) +
                 " cards\n");
        return kExitNoCard;
    }
    return kExitOk;
}

}  // namespace idcard
