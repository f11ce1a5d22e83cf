// reader_watch.cpp - a reader unplugged or moved, found again without a new
// initialisation: every open of the detected connection reports its result
// here; once the reader is lost (reader_presence.h) find searches for it with
// the detection order and the passes go on over the connection it finds.
// While it is there nothing of a pass changes. Also the reader's state as
// index 29 shows it.
#include <chrono>
#include <cstring>
#include <string>

#include "log_line.h"
#include "log_tags.h"
#include "reader_link.h"

namespace {

std::uint64_t nowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// "usb port", "hid port", "com port COM3": where the reader is, for the log.
std::string placeText(PortType type, const std::string& comPort) {
    const char* name = cardtext::connectionName(type);
    std::string text = std::string(name ? name : "no") + " port";
    if (type == PortType::Com) text += " " + comPort;
    return text;
}

}  // namespace

void ReaderLink::show(bool present) {
    if (!m_shown) return;
    cardtext::ReaderState state;
    state.connection = m_nPortType;
    if (m_nPortType == PortType::Com) state.comPort = m_szComPort;
    state.present = present;
    m_shown(state);
}

void ReaderLink::noteOpen(bool opened) {
    try {
        if (opened) {
            m_presence.opened();
        } else if (m_presence.openFailed(nowMs())) {
            writeLog(kLogWarn, "(%s) %s", TAG_FIND_READER,
                        ("reader lost on " + placeText(m_nPortType, m_szComPort) + ", searching again").c_str());
        }
        show(m_presence.present());
    } catch (...) {
        // Out of memory for a log text: the state is kept, the line is not.
    }
}

bool ReaderLink::find(const std::atomic<int>* stop) {
    if (!m_presence.lost()) return true;
    if (!m_presence.takeSearch(nowMs())) return false;
    char lostFrom[kComPortSize];
    std::memcpy(lostFrom, m_szComPort, sizeof lostFrom);
    const PortType found = detectConnection(stop);
    m_presence.searched(found != PortType::None);
    if (found == PortType::None) {
        // Until it is found the reader is shown where it was lost, whatever
        // port name the search left behind.
        std::memcpy(m_szComPort, lostFrom, sizeof lostFrom);
        show(false);
        return false;
    }
    m_nPortType = found;
    show(true);
    try {
        writeLog(kLogInfo, "(%s) %s", TAG_FIND_READER,
                    ("reader found again on " + placeText(found, m_szComPort)).c_str());
    } catch (...) {
    }
    return true;
}
