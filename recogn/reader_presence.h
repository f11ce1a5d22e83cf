// reader_presence.h - whether the reader is still where initialisation found
// it, and when to look for it again. Pure: the caller passes the time (ms on
// a steady clock), so the rules can be tested without a reader or a clock.
//
// The reader is lost once every open of its connection has failed for at
// least kLostAfterMs; a single failed open, or a pass that finds no card,
// changes nothing else. While it is lost the passes look for it again, at most
// once every kSearchEveryMs (the first look is due at once). A successful
// open or search ends both the failing streak and the lost state.
#ifndef RECOGN_READER_PRESENCE_H
#define RECOGN_READER_PRESENCE_H

#include <cstdint>

namespace cardtext {

class ReaderPresence {
public:
    static constexpr std::uint64_t kLostAfterMs = 2000;
    static constexpr std::uint64_t kSearchEveryMs = 2000;

    // An open of the current connection succeeded.
    void opened();
    // An open failed at `now`; true when this failure makes the reader lost.
    bool openFailed(std::uint64_t now);

    // While lost: true when a search is due at `now`, which it then counts
    // as made.
    bool takeSearch(std::uint64_t now);
    // The result of a search taken with takeSearch.
    void searched(bool found);

    bool lost() const { return m_lost; }
    // The last open or search succeeded.
    bool present() const { return m_present; }

private:
    bool m_present = true;
    bool m_failing = false;  // every open since m_failingSince has failed
    std::uint64_t m_failingSince = 0;
    bool m_lost = false;
    bool m_searched = false;  // a search was made since the reader was lost
    std::uint64_t m_lastSearch = 0;
};

}  // namespace cardtext

#endif
