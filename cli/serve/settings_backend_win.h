// settings_backend_win.h - what the settings page reaches on Windows: the
// user's settings.ini (written whole, then moved over the old one), the
// allowlist of the running server, the log-on start as the user's Run value
// "recogn" (running idcard-tray.exe, found beside idcard.exe or one folder
// up), the end of idcard-serve.log and the service's status.
#ifndef IDCARD_SERVE_SETTINGS_BACKEND_WIN_H
#define IDCARD_SERVE_SETTINGS_BACKEND_WIN_H

#include <functional>
#include <string>
#include <vector>

#include "reader_service.h"
#include "settings_page.h"

namespace idcard {
namespace serve {

class DeskSettingsBackend : public SettingsBackend {
public:
    DeskSettingsBackend(ReaderService& service, std::function<void(std::vector<std::string>)> applyOrigins);

    std::string loadSettings() override;
    bool saveSettings(const std::string& text, std::string* error) override;
    void applyOrigins(const std::vector<std::string>& origins) override;
    bool logonStart() override;
    bool setLogonStart(bool on, std::string* error) override;
    std::string logEnd() override;
    std::string statusJson() override;

private:
    ReaderService& service_;
    std::function<void(std::vector<std::string>)> apply_;
};

// settings.ini's text ("" when there is none).
std::string loadSettingsFile();

}  // namespace serve
}  // namespace idcard

#endif
