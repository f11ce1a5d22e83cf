// desk_actions.h - the menu's two actions that ask the service or idcard.exe
// something, run off the window's thread: the diagnostics report and the
// one-time link to the status and settings page.
#ifndef IDCARD_TRAY_DESK_ACTIONS_H
#define IDCARD_TRAY_DESK_ACTIONS_H

#include <string>

#include "desk_model.h"

namespace idcard {
namespace tray {

// What "idcard.exe doctor" prints; where this idcard.exe has no doctor
// command (or it prints nothing), the service's status answer with a line
// saying so. UTF-8 text.
std::string diagnosticsReport(const std::wstring& program, const DeskModel::Snapshot& desk);

// The status and settings page's address with a key for one session,
// obtained from the service with the user's token; "" with a reason in
// *error when there is none.
std::string settingsLink(unsigned port, std::string* error);

}  // namespace tray
}  // namespace idcard

#endif
