// port_choice.cpp - the ports to try and the reading of who holds one.
#include "port_choice.h"

#include <nlohmann/json.hpp>

namespace idcard {
namespace serve {

// Lists candidate ports and works out who holds a busy one: classifyHealthAnswer() reads the HTTP
// reply, portHolder() weighs it against the port file, and heldByText() words the result. The port
// file's text is also written and parsed here.
std::vector<unsigned> portsToTry(unsigned port, bool only) {
    std::vector<unsigned> ports{port};
    if (only || port == 0) return ports;
    // Stops at 65535 even when the range is longer: from 65534 at most one more port is added.
    for (unsigned next = port + 1; next < port + kPortRangeSize && next <= 65535; ++next) ports.push_back(next);
    return ports;
}

HealthAnswer classifyHealthAnswer(int status, const std::string& body, std::string* version, bool* reader) {
    // With exceptions off, a body that is not JSON gives a discarded value, which is no object and
    // so ends as Other.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object()) return HealthAnswer::Other;
    if (status == 200) {
        const auto service = answer.find("service");
        if (service == answer.end() || *service != "idcard serve") return HealthAnswer::Other;
        const auto v = answer.find("version");
        // Cut to 40 bytes, as the text comes from whatever answered; without a version string the
        // caller's value stays unchanged.
        if (version && v != answer.end() && v->is_string()) *version = v->get<std::string>().substr(0, 40);
        const auto r = answer.find("reader");
        if (reader) *reader = r != answer.end() && r->is_boolean() && r->get<bool>();
        return HealthAnswer::Service;
    }
    if (status == 403) {
        const auto error = answer.find("error");
        if (error != answer.end() && error->is_object()) {
            const auto code = error->find("code");
            if (code != error->end() && *code == "other_user") return HealthAnswer::OtherUser;
        }
    }
    return HealthAnswer::Other;
}

PortHolder portHolder(HealthAnswer answer, bool portFileNamesIt) {
    switch (answer) {
    case HealthAnswer::Service:
        // A service that the port file does not name counts as another user's.
        return portFileNamesIt ? PortHolder::ThisUser : PortHolder::OtherUser;
    case HealthAnswer::OtherUser:
        return PortHolder::OtherUser;
    default:
        return PortHolder::OtherProgram;
    }
}

std::string heldByText(unsigned port, PortHolder holder) {
    const char* who = holder == PortHolder::ThisUser    ? "this user's own idcard serve"
                      : holder == PortHolder::OtherUser ? "another user's idcard serve"
                                                        : "another program";
    return "port " + std::to_string(port) + " is held by " + who;
}

std::string portFileText(unsigned port) { return std::to_string(port) + "\n"; }

bool parsePortFileText(const std::string& text, unsigned* port) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' ')) --end;
    // Five digits are enough for 65535 and cannot overflow the sum below: "8080\r\n" leaves end at
    // 4, while blank text leaves 0 and fails.
    if (end == 0 || end > 5) return false;
    unsigned long value = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    // Five digits can still reach 99999; *port is written only past this check.
    if (value == 0 || value > 65535) return false;
    *port = static_cast<unsigned>(value);
    return true;
}

}  // namespace serve
}  // namespace idcard
