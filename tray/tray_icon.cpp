// tray_icon.cpp - Shell_NotifyIconW.
#include "tray_icon.h"

#include <shellapi.h>

#include "resource.h"
#include "text_win.h"

namespace idcard {
namespace tray {
namespace {

// The shell knows an icon by its window and this number together; fill() sets both, so later
// changes and the removal reach the icon that add() made.
const UINT kIconId = 1;

int iconResource(DeskState state) {
    switch (state) {
    case DeskState::NoReader:
        return IDI_NOREADER;
    case DeskState::Ready:
        return IDI_READY;
    case DeskState::Card:
        return IDI_CARD;
    case DeskState::Stopped:
    default:
        return IDI_STOPPED;
    }
}

// Copies `text` into a fixed field, cut at a character boundary.
template <std::size_t N>
void copyCut(wchar_t (&field)[N], const std::wstring& text) {
    // One place is kept for the terminator: a field of 128 takes at most 127 units.
    std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
    // If the last unit kept is the first half of a surrogate pair, its second half was cut off, so
    // it goes too: 127 becomes 126.
    if (length < text.size() && length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
    text.copy(field, length);
    field[length] = L'\0';
}

}  // namespace

TrayIcon::TrayIcon(HINSTANCE instance, HWND window, UINT callbackMessage)
    : window_(window), callbackMessage_(callbackMessage) {
    const int size = GetSystemMetrics(SM_CXSMICON);
    const DeskState states[] = {DeskState::Stopped, DeskState::NoReader, DeskState::Ready, DeskState::Card};
    // The enum's value is the index into icons_, so the four states must have the values 0 to 3.
    // The icons are loaded without LR_SHARED and therefore belong to this object, which destroys
    // them.
    for (DeskState state : states)
        icons_[static_cast<int>(state)] = static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(iconResource(state)), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    tip_ = utf8ToWide(tooltipText(state_, std::string()));
}

TrayIcon::~TrayIcon() {
    remove();
    for (HICON icon : icons_)
        if (icon) DestroyIcon(icon);
}

void TrayIcon::fill(NOTIFYICONDATAW* data, UINT flags) const {
    *data = NOTIFYICONDATAW();
    data->cbSize = sizeof *data;
    data->hWnd = window_;
    data->uID = kIconId;
    data->uFlags = flags;
    data->uCallbackMessage = callbackMessage_;
    data->hIcon = icons_[static_cast<int>(state_)];
    copyCut(data->szTip, tip_);
}

bool TrayIcon::add() {
    NOTIFYICONDATAW data;
    fill(&data, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    // After Explorer restarts the old icon is gone; one left over from a
    // taskbar that did not go is replaced.
    Shell_NotifyIconW(NIM_DELETE, &data);
    added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    return added_;
}

void TrayIcon::show(DeskState state, const std::string& detail) {
    // Stored even while there is no icon, so that a later add() starts with the latest state and
    // tooltip.
    state_ = state;
    tip_ = utf8ToWide(tooltipText(state, detail));
    if (!added_) return;
    NOTIFYICONDATAW data;
    fill(&data, NIF_ICON | NIF_TIP);
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::balloon(const std::string& title, const std::string& text) {
    if (!added_) return;
    NOTIFYICONDATAW data;
    // NIF_INFO alone makes the shell take the balloon fields and leave picture and tooltip as they
    // are, although fill() has set those too.
    fill(&data, NIF_INFO);
    copyCut(data.szInfoTitle, utf8ToWide(title));
    copyCut(data.szInfo, utf8ToWide(text));
    data.dwInfoFlags = NIIF_INFO;
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::remove() {
    if (!added_) return;
    NOTIFYICONDATAW data;
    fill(&data, 0);
    Shell_NotifyIconW(NIM_DELETE, &data);
    // Makes a second call do nothing, as when the destructor follows the removal on WM_DESTROY.
    added_ = false;
}

}  // namespace tray
}  // namespace idcard
