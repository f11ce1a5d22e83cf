// port_file.h - the port file on disk: %LOCALAPPDATA%\recogn\idcard-serve.port,
// beside the token file, holding the port this user's service listens on
// (port_choice.h has its text). Written once the service listens, removed
// when it stops if it still names that port.
#ifndef IDCARD_SERVE_PORT_FILE_H
#define IDCARD_SERVE_PORT_FILE_H

#include <string>

namespace idcard {
namespace serve {

// "" when the profile folder is unknown.
std::wstring defaultPortFilePath();

// The port the file names; false when there is no file or it names none.
bool readPortFile(const std::wstring& path, unsigned* port);

// Writes the file in one step (a new file moved over the old one).
bool writePortFile(const std::wstring& path, unsigned port, std::string* error);

// Deletes the file when it still names `port`: a file another service of
// this user has written since is left alone.
void removePortFile(const std::wstring& path, unsigned port);

}  // namespace serve
}  // namespace idcard

#endif
