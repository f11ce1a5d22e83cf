// tray_main.cpp - idcard-tray.exe, the desk program: no console, one per
// user. It runs the service (supervisor.h), follows the reader's state
// (watcher.h) and shows it in the notification area (tray_icon.h), with a
// menu: the status and settings page, the diagnostics report to the
// clipboard, restart the service, quit. Its command-line arguments are
// passed on to "idcard serve". Its log is idcard-tray.log in the user's
// %LOCALAPPDATA%\recogn folder; the service's output goes to
// idcard-serve.log beside it.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desk_actions.h"
#include "desk_model.h"
#include "log_file.h"
#include "module_folder.h"
#include "resource.h"
#include "supervisor.h"
#include "text_win.h"
#include "tray_icon.h"
#include "user_profile.h"
#include "watcher.h"

namespace idcard {
namespace tray {
namespace {

const wchar_t kWindowClass[] = L"recogn.idcard-tray";
const UINT kIconMessage = WM_APP + 1;   // the icon's mouse messages
const UINT kModelMessage = WM_APP + 2;  // the desk's state changed
const UINT kSecondStart = WM_APP + 3;   // another idcard-tray.exe was started
const UINT kActionDone = WM_APP + 4;    // wParam: the command; lParam: a std::string* (UTF-8) to take
const UINT_PTR kAddIconTimer = 1;

// Members are destroyed in reverse order, so the icon, watcher and supervisor go before the model
// and the logs that they were given. Keep new members that refer to others below them.
struct App {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    UINT taskbarCreated = 0;
    std::unique_ptr<LogFile> trayLog;
    std::unique_ptr<LogFile> serviceLog;
    DeskModel model;
    std::unique_ptr<Supervisor> supervisor;
    std::unique_ptr<Watcher> watcher;
    std::unique_ptr<TrayIcon> icon;
    // Finished threads stay here until run() joins them all at the end; destroying a std::thread
    // that was not joined would end the program.
    std::vector<std::thread> actions;
    // Slot 0 is the open-page action, slot 1 the diagnostics. Only the window's thread reads and
    // sets them, so they need no lock.
    bool busy[2] = {false, false};  // an open-page or diagnostics action runs
};

// The way from windowProc to the App, set before the window is created because messages arrive
// during its creation.
App* g_app = nullptr;

std::wstring menuText(const std::string& utf8) { return utf8ToWide(utf8); }

void showMenu(App& app) {
    // One snapshot serves the whole menu, so the state line and the greyed page item agree even if
    // the model changes meanwhile.
    const DeskModel::Snapshot desk = app.model.snapshot();
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | MF_GRAYED, IDM_STATE, menuText(stateWords(desk.state)).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | (desk.port ? 0 : MF_GRAYED), IDM_OPEN_PAGE,
                menuText(u8"打开状态和设置页(&O) / Open status and settings").c_str());
    AppendMenuW(menu, MF_STRING, IDM_COPY_DIAGNOSTICS, menuText(u8"复制诊断报告(&C) / Copy diagnostics report").c_str());
    AppendMenuW(menu, MF_STRING, IDM_RESTART, menuText(u8"重启服务(&R) / Restart the service").c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_QUIT, menuText(u8"退出(&Q) / Quit").c_str());
    SetMenuDefaultItem(menu, IDM_OPEN_PAGE, FALSE);
    POINT at;
    GetCursorPos(&at);
    // Without the foreground the menu would not close when clicked away.
    SetForegroundWindow(app.window);
    TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, app.window, nullptr);
    // The usual companion of SetForegroundWindow for a notification icon's menu: the empty message
    // makes the program switch tasks, without which the next menu may close as soon as it opens.
    PostMessageW(app.window, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

// Runs `work` on a thread of its own; its text comes back as kActionDone.
void runAction(App& app, UINT command, std::function<std::string()> work) {
    const int slot = command == IDM_OPEN_PAGE ? 0 : 1;
    // A second choice of the same command is dropped while the first still runs; onActionDone()
    // frees the slot.
    if (app.busy[slot]) return;
    app.busy[slot] = true;
    // The thread gets copies of the window handle, the command and the work, and does not touch
    // the App.
    const HWND window = app.window;
    app.actions.emplace_back([window, command, work] {
        auto* text = new std::string(work());
        // A posted message hands the string over to onActionDone(), which deletes it. If posting
        // fails, as it does once the window is destroyed, nobody else will, so it is deleted here.
        if (!PostMessageW(window, kActionDone, command, reinterpret_cast<LPARAM>(text))) delete text;
    });
}

bool setClipboard(HWND window, const std::string& utf8) {
    const std::wstring text = utf8ToWide(utf8);
    if (!OpenClipboard(window)) return false;
    // Also makes this window the clipboard's owner, which SetClipboardData needs.
    EmptyClipboard();
    // The size counts the terminating null, which CF_UNICODETEXT requires: "abc" takes 4 units, 8
    // bytes.
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool ok = false;
    if (memory) {
        void* target = GlobalLock(memory);
        memcpy(target, text.c_str(), bytes);
        GlobalUnlock(memory);
        ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        // After a successful SetClipboardData the memory belongs to the system and must not be
        // freed; only a refused block is still ours.
        if (!ok) GlobalFree(memory);
    }
    CloseClipboard();
    return ok;
}

void onCommand(App& app, UINT command) {
    switch (command) {
    case IDM_OPEN_PAGE: {
        // Read here and captured by value, so the action works with the port of the moment the
        // item was chosen.
        const unsigned port = app.model.port();
        app.trayLog->write("menu: open the status and settings page");
        runAction(app, command, [port] {
            std::string error;
            const std::string link = settingsLink(port, &error);
            // The result is one string, so a leading "!" marks it as an error text; onActionDone()
            // tells the two apart by it and strips it.
            return link.empty() ? "!" + error : link;
        });
        break;
    }
    case IDM_COPY_DIAGNOSTICS: {
        const std::wstring program = app.supervisor->servicePath();
        const DeskModel::Snapshot desk = app.model.snapshot();
        app.trayLog->write("menu: copy the diagnostics report");
        runAction(app, command, [program, desk] { return diagnosticsReport(program, desk); });
        break;
    }
    case IDM_RESTART:
        app.trayLog->write("menu: restart the service");
        // Only sets an event, so the window's thread does not wait for the service to stop.
        app.supervisor->restart();
        break;
    case IDM_QUIT:
        app.trayLog->write("menu: quit");
        // Leads to WM_DESTROY, which removes the icon and ends the message loop; the service is
        // stopped after that, in run().
        DestroyWindow(app.window);
        break;
    default:
        break;
    }
}

void onActionDone(App& app, UINT command, std::string* result) {
    // Takes over the string from the message, so that it is freed on the early return as well.
    std::unique_ptr<std::string> text(result);
    app.busy[command == IDM_OPEN_PAGE ? 0 : 1] = false;
    if (command == IDM_OPEN_PAGE) {
        if (text->empty() || (*text)[0] == '!') {
            const std::string why = text->empty() ? std::string("no answer") : text->substr(1);
            app.trayLog->write("the settings page cannot be opened: " + why);
            app.icon->balloon(u8"无法打开设置页 / Cannot open the settings page", why);
            return;
        }
        // The key in the address is for one session; it is not logged.
        const std::wstring link = utf8ToWide(*text);
        const HINSTANCE opened = ShellExecuteW(app.window, L"open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        // ShellExecuteW reports success by a value above 32; a smaller one is an error code and
        // goes into the log.
        app.trayLog->write(reinterpret_cast<INT_PTR>(opened) > 32
                               ? std::string("opened the status and settings page in the browser")
                               : "the browser does not start (ShellExecute " +
                                     std::to_string(reinterpret_cast<INT_PTR>(opened)) + ")");
    } else {
        const bool copied = setClipboard(app.window, *text);
        app.trayLog->write(copied ? "the diagnostics report (" + std::to_string(text->size()) + " bytes) is on the clipboard"
                                  : std::string("the clipboard cannot be opened"));
        app.icon->balloon(copied ? u8"诊断报告已复制 / Diagnostics report copied"
                                 : u8"剪贴板不可用 / The clipboard is not available",
                          copied ? u8"可粘贴到邮件或工单中 / Paste it into a mail or a ticket" : "");
    }
}

// Serves the first start, the retry timer and a new taskbar alike. Setting the timer again under
// the same id replaces it, so no second one builds up, and it runs every 2 s until an add
// succeeds.
void addIcon(App& app) {
    if (app.icon->add()) {
        KillTimer(app.window, kAddIconTimer);
        const DeskModel::Snapshot desk = app.model.snapshot();
        app.icon->show(desk.state, desk.detail);
    } else {
        // At log-on the taskbar may not be there yet.
        SetTimer(app.window, kAddIconTimer, 2000, nullptr);
    }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    App* app = g_app;
    // Covers messages sent while the window is being created, before the icon exists.
    if (!app || !app->icon) return DefWindowProcW(window, message, wParam, lParam);
    // The number is given out at run time, so it cannot be a case label. It is 0 if the
    // registration failed, and 0 is also WM_NULL, which showMenu() posts; hence the second test.
    if (message == app->taskbarCreated && message != 0) {
        app->trayLog->write("the taskbar was created again (Explorer restarted): adding the icon again");
        addIcon(*app);
        return 0;
    }
    switch (message) {
    case kIconMessage:
        // The icon uses the shell's older message form, in which lParam is the mouse message
        // itself.
        if (lParam == WM_RBUTTONUP || lParam == WM_CONTEXTMENU) showMenu(*app);
        else if (lParam == WM_LBUTTONDBLCLK) onCommand(*app, IDM_OPEN_PAGE);
        return 0;
    case kModelMessage: {
        // The state is read now and not taken from the message, so when several changes are queued
        // the icon shows the newest.
        const DeskModel::Snapshot desk = app->model.snapshot();
        app->icon->show(desk.state, desk.detail);
        app->trayLog->write("state: " + stateWords(desk.state) + (desk.detail.empty() ? "" : " (" + desk.detail + ")"));
        return 0;
    }
    case kSecondStart:
        app->trayLog->write("started a second time: this one goes on");
        app->icon->balloon(u8"读卡服务已在运行 / Already running",
                           u8"右键单击此图标打开菜单 / Right-click this icon for its menu");
        return 0;
    case kActionDone:
        onActionDone(*app, static_cast<UINT>(wParam), reinterpret_cast<std::string*>(lParam));
        return 0;
    case WM_COMMAND:
        onCommand(*app, LOWORD(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == kAddIconTimer) addIcon(*app);
        return 0;
    case WM_DESTROY:
        app->icon->remove();
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// One desk program per user: a mutex named for the user's SID. A second
// start tells the first and ends.
HANDLE claimInstance(bool* first) {
    // The SID keeps different users apart, while the Global namespace spans sessions, so the same
    // user logged on twice still gets one desk program.
    const std::wstring name = L"recogn-idcard-tray-" + currentUserSid();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str());
    // Where the global name is denied, the Local one still allows only one per session.
    if (!mutex && GetLastError() == ERROR_ACCESS_DENIED) mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    *first = mutex && GetLastError() != ERROR_ALREADY_EXISTS;
    // The name exists as long as a handle to it is open, so the caller must keep this one until
    // the program ends.
    return mutex;
}

int tellFirst() {
    // The first may still be making its window.
    for (int i = 0; i < 50; ++i) {
        if (HWND first = FindWindowW(kWindowClass, nullptr)) {
            DWORD id = 0;
            GetWindowThreadProcessId(first, &id);
            // This process, just started by the user, may normally take the foreground, and passes
            // that right on to the first.
            AllowSetForegroundWindow(id);
            PostMessageW(first, kSecondStart, 0, 0);
            return 0;
        }
        Sleep(100);
    }
    MessageBoxW(nullptr,
                utf8ToWide(u8"读卡服务已在此用户的另一个会话中运行。\nThe desk program already runs in another session of "
                           u8"this user.")
                    .c_str(),
                L"recogn", MB_OK | MB_ICONINFORMATION);
    return 0;
}

int run(HINSTANCE instance) {
    bool first = false;
    const HANDLE instanceMutex = claimInstance(&first);
    if (!first) {
        const int code = tellFirst();
        if (instanceMutex) CloseHandle(instanceMutex);
        return code;
    }
    // ShellExecuteW may hand the link to shell extensions that need COM, so it is set up on the
    // window's thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    App app;
    g_app = &app;
    app.instance = instance;
    // Comes before the logs, which lie in this folder. That it already exists is the normal case,
    // so the result is not checked.
    CreateDirectoryW(userDataFolder().c_str(), nullptr);
    app.trayLog.reset(new LogFile(userDataFile(L"idcard-tray.log")));
    app.serviceLog.reset(new LogFile(userDataFile(L"idcard-serve.log")));

    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    SupervisorConfig config;
    config.trayFolder = moduleFolder(nullptr);
    // Starts at 1 to leave out the program's own name. The arguments are copied, so the array can
    // be freed right after.
    for (int i = 1; argv && i < argc; ++i) config.serveArguments.push_back(argv[i]);
    if (argv) LocalFree(argv);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PROGRAM));
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
    // A top-level window that is never shown: only top-level windows get
    // the TaskbarCreated broadcast.
    app.window = CreateWindowExW(0, kWindowClass, L"recogn", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!app.window) {
        // No desktop to show an icon on (Wine without a display, say): the
        // service still runs, and is started again when it ends, until the
        // session ends this program.
        app.trayLog->write("cannot create the window (error " + std::to_string(GetLastError()) +
                           "): running the service without an icon");
        // Without a window there is no message loop and nothing to display, so no watcher is
        // started and this thread just sleeps while the supervisor's thread works.
        Supervisor supervisor(app.model, *app.trayLog, *app.serviceLog, config);
        supervisor.start();
        Sleep(INFINITE);
        return 0;
    }
    app.taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    app.icon.reset(new TrayIcon(instance, app.window, kIconMessage));
    app.trayLog->write("started (" + wideToUtf8(config.trayFolder) + "\\idcard-tray.exe)");
    addIcon(app);

    // Set before the supervisor and the watcher start, so that their first changes already reach
    // the window.
    app.model.notifyWindow(app.window, kModelMessage);
    app.supervisor.reset(new Supervisor(app.model, *app.trayLog, *app.serviceLog, config));
    app.watcher.reset(new Watcher(app.model));
    app.supervisor->start();
    app.watcher->start();

    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The window is gone by now, but the threads still change the model while they stop, so the
    // notifications are turned off first.
    app.model.notifyWindow(nullptr, 0);
    app.watcher->stop();
    app.supervisor->stop();
    // May wait for an action that is still running. It can no longer post its result and deletes
    // the string itself.
    for (std::thread& action : app.actions) action.join();
    app.trayLog->write("ended");
    app.icon.reset();
    g_app = nullptr;
    CoUninitialize();
    // Released last, so that a new start counts as the first only after this one has stopped its
    // service and written its log.
    CloseHandle(instanceMutex);
    return 0;
}

}  // namespace
}  // namespace tray
}  // namespace idcard

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return idcard::tray::run(instance); }
