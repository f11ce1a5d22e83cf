// settings_page_assets.h - the status and settings page's HTML, script and
// style sheet, served as they are (no data in them: the script asks for it).
#ifndef IDCARD_SERVE_SETTINGS_PAGE_ASSETS_H
#define IDCARD_SERVE_SETTINGS_PAGE_ASSETS_H

namespace idcard {
namespace serve {

extern const char kSettingsPageHtml[];
extern const char kSettingsPageScript[];
extern const char kSettingsPageStyle[];

}  // namespace serve
}  // namespace idcard

#endif
