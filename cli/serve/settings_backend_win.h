// settings_backend_win.h - what the settings page reaches on Windows: the
// user's settings.ini through settings_file_win.h (the running service
// watches it and applies a change of its origins), the log-on start as the user's Run value
// "recogn" (running idcard-tray.exe, found beside idcard.exe or one folder
// up), the end of idcard-serve.log and the service's status.
#ifndef IDCARD_SERVE_SETTINGS_BACKEND_WIN_H
#define IDCARD_SERVE_SETTINGS_BACKEND_WIN_H

#include <string>
#include <vector>

#include "reader_service.h"
#include "settings_page.h"

namespace idcard {
namespace serve {

class DeskSettingsBackend : public SettingsBackend {
public:
    explicit DeskSettingsBackend(ReaderService& service) : service_(service) {}

    ServeSettings loadSettings(std::vector<std::string>* problems) override;
    bool saveSettings(const ServeSettings& settings, std::string* error) override;
    bool logonStart() override;
    bool setLogonStart(bool on, std::string* error) override;
    std::string logEnd() override;
    std::string statusJson() override;

private:
    ReaderService& service_;
};

}  // namespace serve
}  // namespace idcard

#endif
