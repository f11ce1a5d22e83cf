// bench_world.cpp - the shared set-up of the benchmark programs.
#include "bench_world.h"

#include <atomic>
#include <stdexcept>

#include "card_records.h"
#include "clock.h"

namespace bench {
namespace {

// Builds the set-up the benchmarks run in and lets them wait for what the polling does.
// Construction initialises the library, reads each card once to learn its joined record, and ends
// with no card in place. The callback then publishes to two process-wide atomics, and the waits
// poll those or the store until a deadline passes.
std::atomic<long> g_nCallbacks{0};
std::atomic<long long> g_nLastCallback{0};

testsupport::ScenarioOptions usbOptions() { return testsupport::ScenarioOptions(); }

}  // namespace

std::vector<Card> benchCards(testsupport::Scenario& scenario) {
    std::vector<Card> cards;
    testsupport::ResidentFields first, second;
    second.name = L"\x674e\x56db";  // 李四
    second.number = L"440301198807153322";
    second.address = L"\x6df1\x5733\x5e02\x798f\x7530\x533a";  // 深圳市福田区
    second.birth = L"19880715";
    const testsupport::ResidentFields fields[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        Card c;
        c.text = testsupport::residentRecord(fields[i]);
        const std::string file = "portrait" + std::to_string(i + 1) + ".ini";
        scenario.write(file, "[reader]\nconnection = usb\n[card]\nkind = resident\nphoto = " +
                                 std::to_string(i + 1) + "\n");
        // The card's text comes from the fields above and only the portrait from the built file,
        // so the text record the build returns is dropped.
        testsupport::Record unusedText;
        if (!scenario.reader().buildCardFile(scenario.path(file), unusedText, c.photo))
            throw std::runtime_error("cannot build the portrait of " + file);
        cards.push_back(c);
    }
    return cards;
}

World::World() : m_scenario(usbOptions()) {
    reader().setUsb(true);
    if (api().InitIdCard() != 0) throw std::runtime_error("InitIdCard failed");

    m_cards = benchCards(m_scenario);
    for (Card& c : m_cards) {
        reader().placeCard(c.text, c.photo);
        if (api().ReadIdCard() != 0) throw std::runtime_error("a one-shot read of a bench card failed");
        c.joined = joinedRecord();
    }
    reader().removeCard();
    api().ReadIdCard();  // empties the store
    testsupport::takeQxLog();
}

World::~World() {
    // Polling stops before the library is shut down, and both calls run while m_scenario, a member
    // destroyed after this body, still provides the API.
    api().StopIdCardDiscern();
    api().DeinitIdCard();
}

double World::vendorMicroseconds() {
    return static_cast<double>(reader().callTime().microseconds + wlt().callTime().microseconds);
}

void __cdecl World::onCard(int, int) {
    // The time is stored before the count, so a waiter that sees the new count reads a time at
    // least as recent as that call.
    g_nLastCallback = counterNow();
    ++g_nCallbacks;
}

long World::callbacks() { return g_nCallbacks.load(); }
long long World::lastCallbackCounter() { return g_nLastCallback.load(); }

// `seen` must be read before the card is placed: a count of 3 taken first ends the wait at 4, but
// a count taken after a quick callback is already 4 and waits for a fifth.
bool World::waitForCallback(long seen, int deadlineMs) {
    const double end = nowMs() + deadlineMs;
    while (callbacks() <= seen) {
        if (nowMs() > end) return false;
        Sleep(1);
    }
    return true;
}

bool World::waitStoreEmpty(int deadlineMs) const {
    const double end = nowMs() + deadlineMs;
    while (!storeEmpty()) {
        if (nowMs() > end) return false;
        Sleep(1);
    }
    return true;
}

std::string World::joinedRecord() const {
    char buffer[1024];
    const int n = api().GetIdCardData(RECOGN_JOINED_RECORD, buffer);
    return n > 0 ? std::string(buffer) : std::string();
}

void setLogFile(const char* path) { SetEnvironmentVariableA("QX_LOG_FILE", path); }

}  // namespace bench
