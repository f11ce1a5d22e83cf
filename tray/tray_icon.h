// tray_icon.h - the notification-area icon: added (again after Explorer
// restarts), its picture and tooltip set from the desk's state, balloons.
#ifndef IDCARD_TRAY_TRAY_ICON_H
#define IDCARD_TRAY_TRAY_ICON_H

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "desk_state.h"

namespace idcard {
namespace tray {

class TrayIcon {
public:
    TrayIcon(HINSTANCE instance, HWND window, UINT callbackMessage);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Adds the icon with the last state shown; false when the taskbar is
    // not there (yet).
    bool add();
    bool added() const { return added_; }
    void show(DeskState state, const std::string& detail);
    // A balloon over the icon (UTF-8 title and text).
    void balloon(const std::string& title, const std::string& text);
    void remove();

private:
    void fill(NOTIFYICONDATAW* data, UINT flags) const;

    HWND window_;
    UINT callbackMessage_;
    HICON icons_[4] = {};
    DeskState state_ = DeskState::Stopped;
    std::wstring tip_;
    bool added_ = false;
};

}  // namespace tray
}  // namespace idcard

#endif
