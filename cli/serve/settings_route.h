// settings_route.h - the HTTP session's hook for the status and settings
// page: the Beast request handed to settings_page.h, its answer made a
// response. 404 when the service has no page.
#ifndef IDCARD_SERVE_SETTINGS_ROUTE_H
#define IDCARD_SERVE_SETTINGS_ROUTE_H

#include "session_shared.h"

namespace idcard {
namespace serve {

Response settingsResponse(const Request& request, SettingsPage* page);

}  // namespace serve
}  // namespace idcard

#endif
