// reader_watch.cpp - a reader unplugged or moved, found again without a new
// initialisation. Every open of the detected connection reports its result
// here; once the reader is lost (reader_presence.h) the card passes search for
// it with initialisation's detection order and go on over the connection they
// find. While it is there nothing of a pass changes. Also the reader's state
// as index 29 shows it.
#include <chrono>
#include <cstring>
#include <string>

#include "QXIdCardImpl.h"
#include "data_lock.h"
#include "log_line.h"
#include "log_tags.h"
#include "reader_state_json.h"

namespace {

std::uint64_t nowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const char* connectionName(PortType type) {
    switch (type) {
    case PortType::Usb: return "usb";
    case PortType::Hid: return "hid";
    case PortType::Com: return "com";
    default: return nullptr;
    }
}

// "usb port", "hid port", "com port COM3": where the reader is, for the log.
std::string placeText(PortType type, const std::string& comPort) {
    const char* name = connectionName(type);
    std::string text = std::string(name ? name : "no") + " port";
    if (type == PortType::Com) text += " " + comPort;
    return text;
}

}  // namespace

void QXIdCardImpl::publishReaderState(bool present) {
    DataLock lock(m_csData);
    m_nShownPort = m_nPortType;
    m_strShownComPort = m_nPortType == PortType::Com ? std::string(m_szComPort) : std::string();
    m_bShownPresent = present;
}

void QXIdCardImpl::noteOpen(bool opened) {
    try {
        if (opened) {
            m_presence.opened();
        } else if (m_presence.openFailed(nowMs())) {
            writeLog(kLogWarn, "(%s) %s", TAG_FIND_READER,
                        ("reader lost on " + placeText(m_nPortType, m_szComPort) + ", searching again").c_str());
        }
        publishReaderState(m_presence.present());
    } catch (...) {
        // Out of memory for a log text: the state is kept, the line is not.
    }
}

bool QXIdCardImpl::findReader() {
    if (!m_presence.lost()) return true;
    if (!m_presence.takeSearch(nowMs())) return false;
    // The worker's search gives way to a stop; a one-shot read runs it whole.
    char lostFrom[kComPortSize];
    std::memcpy(lostFrom, m_szComPort, sizeof lostFrom);
    const PortType found = detectConnection(onWorkerThread() ? &m_bStop : nullptr);
    m_presence.searched(found != PortType::None);
    if (found == PortType::None) {
        // Until it is found the reader is shown where it was lost, whatever
        // port name the search left behind.
        std::memcpy(m_szComPort, lostFrom, sizeof lostFrom);
        publishReaderState(false);
        return false;
    }
    m_nPortType = found;
    publishReaderState(true);
    try {
        writeLog(kLogInfo, "(%s) %s", TAG_FIND_READER,
                    ("reader found again on " + placeText(found, m_szComPort)).c_str());
    } catch (...) {
    }
    return true;
}

std::string QXIdCardImpl::readerStateRecord() {
    return cardtext::readerStateJson(connectionName(m_nShownPort), m_strShownComPort, m_bShownPresent);
}
