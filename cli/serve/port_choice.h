// port_choice.h - which port a service takes, and what it tells others
// about it. Pure.
//
// Several users of one machine (a terminal server, a shared desk PC) share
// its loopback, so each user's service takes its first port (settings.ini's
// port, default 17600) or, where another user's service or another program
// holds it, the next free one of the nine after it: 17600 to 17609 by
// default, the range pages probe. A port given with --port is that port
// only. A port held by this user's own service is not passed over: a second
// service of the same user does not start. The port a service listens on is
// written to the port file (%LOCALAPPDATA%\recogn\idcard-serve.port) as
// decimal text and a newline, which tells this user's programs where it is.
#ifndef IDCARD_SERVE_PORT_CHOICE_H
#define IDCARD_SERVE_PORT_CHOICE_H

#include <string>
#include <vector>

namespace idcard {
namespace serve {

const unsigned kPortRangeSize = 10;

// The ports to try, in order: `port` alone when `only`, else `port` and the
// nine after it (fewer below 65536).
std::vector<unsigned> portsToTry(unsigned port, bool only);

// What a taken port answered to GET /v1/health.
enum class HealthAnswer {
    Service,    // an idcard serve that serves this process's user (or cannot tell users apart)
    OtherUser,  // an idcard serve that refused this process as another user's (403 other_user)
    Other,      // no answer, or not an idcard serve's
};
// An idcard serve's answer also gives its version and whether it has a
// reader, into `version` and `reader` when given.
HealthAnswer classifyHealthAnswer(int status, const std::string& body, std::string* version = nullptr,
                                  bool* reader = nullptr);

enum class PortHolder { ThisUser, OtherUser, OtherProgram };
// Who holds a taken port: an idcard serve whose port this user's port file
// names is this user's own; another one is another user's (where the
// peer-user check is off, two users' services both answer "Service").
PortHolder portHolder(HealthAnswer answer, bool portFileNamesIt);

// "port 17600 is held by another user's idcard serve" (or "another
// program"), for the log.
std::string heldByText(unsigned port, PortHolder holder);

// The port file's text, and its port (false when the text is not one).
std::string portFileText(unsigned port);
bool parsePortFileText(const std::string& text, unsigned* port);

}  // namespace serve
}  // namespace idcard

#endif
