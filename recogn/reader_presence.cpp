// reader_presence.cpp - the lost and search timing rules of reader_presence.h.
#include "reader_presence.h"

namespace cardtext {

void ReaderPresence::opened() {
    m_present = true;
    m_failing = false;
    m_lost = false;
}

bool ReaderPresence::openFailed(std::uint64_t now) {
    m_present = false;
    if (m_lost) return false;
    // Only the first failure of a streak starts the clock: failures at 1000 and 2999 return false,
    // one at 3000 returns true.
    if (!m_failing) {
        m_failing = true;
        m_failingSince = now;
    }
    if (now - m_failingSince < kLostAfterMs) return false;
    m_lost = true;
    // Makes the first search due at once, whatever m_lastSearch holds from an earlier loss.
    m_searched = false;
    return true;
}

bool ReaderPresence::takeSearch(std::uint64_t now) {
    if (!m_lost) return false;
    if (m_searched && now - m_lastSearch < kSearchEveryMs) return false;
    m_searched = true;
    m_lastSearch = now;
    return true;
}

void ReaderPresence::searched(bool found) {
    if (found) {
        opened();
        return;
    }
    // m_lost stays set, so takeSearch comes due again.
    m_present = false;
}

}  // namespace cardtext
