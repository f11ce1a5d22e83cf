// origins_file_win.h - serve-origins.txt beside idcard.exe: one allowed
// origin per line (security.h's parseOriginList reads it), for the service
// and for doctor.
#ifndef IDCARD_SERVE_ORIGINS_FILE_WIN_H
#define IDCARD_SERVE_ORIGINS_FILE_WIN_H

#include <string>
#include <vector>

namespace idcard {
namespace serve {

// The file's origins; no file gives none. Each line that is not an origin
// goes to `problems` ("line 3: not an origin: ...").
std::vector<std::string> loadOriginsFile(std::vector<std::string>* problems);

}  // namespace serve
}  // namespace idcard

#endif
