// service_output.h - what the tray reads from the service it runs: the port
// in its first line ("idcard serve: listening on http://127.0.0.1:17600/")
// and what its exit code means. Pure.
#ifndef IDCARD_TRAY_SERVICE_OUTPUT_H
#define IDCARD_TRAY_SERVICE_OUTPUT_H

#include <string>

namespace idcard {
namespace tray {

// The port of a "listening on" line on a loopback address; 0 for any other
// line.
unsigned listeningPort(const std::string& line);

// The port file's text (decimal digits and a line end); 0 when it is not a
// port.
unsigned portFileValue(const std::string& text);

// A few words on an exit code of idcard.exe, for the tray's log and tooltip
// ("a maker's library is missing"); "" for codes without their own meaning.
std::string exitMeaning(unsigned long code);

}  // namespace tray
}  // namespace idcard

#endif
