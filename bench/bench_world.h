// bench_world.h - what the benchmark, soak and stress programs share: a
// private folder with recogn.dll, the reference qx.dll and the simulated
// vendor DLLs (a test scenario), the library initialised on USB, two
// distinct resident cards with distinct portraits, the host's callback with
// the time of each call, and the time spent inside the vendor DLLs.
#ifndef BENCH_WORLD_H
#define BENCH_WORLD_H

#include <windows.h>

#include <string>
#include <vector>

#include "scenario.h"

namespace bench {

struct Card {
    testsupport::Record text;
    testsupport::Record photo;
    std::string joined;  // its GetIdCardData(20) record, as a one-shot read gives it
};

// The two bench cards' records (text and photo; `joined` left empty),
// their photo records built in the scenario's folder.
std::vector<Card> benchCards(testsupport::Scenario& scenario);

class World {
public:
    // Throws std::runtime_error when the folder cannot be set up or the
    // library does not initialise.
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const testsupport::RecognApi& api() const { return m_scenario.api(); }
    testsupport::SimReader& reader() { return m_scenario.reader(); }
    testsupport::SimWlt& wlt() { return m_scenario.wlt(); }
    testsupport::Scenario& scenario() { return m_scenario; }

    const Card& card(int i) const { return m_cards[static_cast<std::size_t>(i) % m_cards.size()]; }
    void place(int i) { reader().placeCard(card(i).text, card(i).photo); }
    void remove() { reader().removeCard(); }

    // Microseconds spent inside trendcote.dll and WltRS.dll so far.
    double vendorMicroseconds();

    // The host's callback: calls so far and the performance counter at the
    // latest one.
    static void __cdecl onCard(int event, int userData);
    static long callbacks();
    static long long lastCallbackCounter();
    // Waits (polling every millisecond) until more than `seen` callbacks
    // came; false after deadlineMs.
    static bool waitForCallback(long seen, int deadlineMs = 10000);

    // The store holds no card (a pass found none).
    bool storeEmpty() const { return api().GetIdCardData(4, nullptr) == -1; }
    bool waitStoreEmpty(int deadlineMs = 10000) const;

    // The joined record now, "" when none.
    std::string joinedRecord() const;

private:
    testsupport::Scenario m_scenario;
    std::vector<Card> m_cards;
};

// Sets QX_LOG_FILE for this process ("" switches the file off, nullptr
// removes the variable so qx.ini decides).
void setLogFile(const char* path);

}  // namespace bench

#endif
