// reader_state_test.cpp - the pure side of a reader found again: when a
// failing reader counts as lost and when a search is due (the time passed in
// by the test), and the reader-state object hosts read at index 29.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reader_presence.h"
#include "reader_connection.h"

using cardtext::ReaderPresence;

namespace {

// One event at a time `at` (ms) and what the presence says after it.
enum class Event { Opened, OpenFailed, TakeSearch, SearchFound, SearchMissed };
// A row's flags are read after its event has been applied, and one ReaderPresence lives through
// the whole list, so a row depends on all the rows above it.
struct Step {
    // Only openFailed and takeSearch are given this time. For the other events it merely places
    // the row on the scenario's timeline.
    std::uint64_t at;
    Event event;
    bool result;  // openFailed's and takeSearch's result; ignored for the others
    bool lost;
    // Not simply the opposite of lost: after a first failed open both are false, and they stay so
    // until the failures have lasted long enough.
    bool present;
};

struct PresenceCase {
    const char* name;
    std::vector<Step> steps;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of PresenceCase. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const PresenceCase& c, std::ostream* os) { *os << c.name; }

class Presence : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(Presence, FollowsTheSteps) {
    ReaderPresence p;
    // A new object takes the reader as there until an open fails, so no scenario needs an Opened
    // step first.
    EXPECT_TRUE(p.present());
    EXPECT_FALSE(p.lost());
    int n = 0;
    for (const Step& step : GetParam().steps) {
        // Counted before the switch, so the messages number the steps from 1.
        ++n;
        switch (step.event) {
        case Event::Opened: p.opened(); break;
        case Event::OpenFailed: EXPECT_EQ(p.openFailed(step.at), step.result) << "step " << n; break;
        case Event::TakeSearch: EXPECT_EQ(p.takeSearch(step.at), step.result) << "step " << n; break;
        case Event::SearchFound: p.searched(true); break;
        case Event::SearchMissed: p.searched(false); break;
        }
        // Checking both flags after each step ties a wrong one to the event that caused it. EXPECT
        // rather than ASSERT lets the remaining steps run too.
        EXPECT_EQ(p.lost(), step.lost) << "step " << n;
        EXPECT_EQ(p.present(), step.present) << "step " << n;
    }
}

using E = Event;
// openFailed returns true only on the failure that makes the reader lost: with the first failure
// at 1000, the one at 2999 is 1999 ms later and gives false, 3000 gives true, and 3500 gives false
// again though the reader is still lost. The gap between searches runs from the search taken, not
// from its miss: taken at 2000 and missed at 2001, the next is due at 4000, while 3999 is too
// early.
INSTANTIATE_TEST_SUITE_P(
    Rules, Presence,
    ::testing::Values(
        PresenceCase{"OneFailedOpenIsNotLost",
                     {{1000, E::OpenFailed, false, false, false},
                      {1600, E::Opened, false, false, true},
                      {1700, E::TakeSearch, false, false, true}}},
        PresenceCase{"LostOnceEveryOpenFailedForTwoSeconds",
                     {{1000, E::OpenFailed, false, false, false},
                      {1600, E::OpenFailed, false, false, false},
                      {2999, E::OpenFailed, false, false, false},
                      {3000, E::OpenFailed, true, true, false},
                      {3500, E::OpenFailed, false, true, false}}},
        PresenceCase{"ASuccessBetweenStartsTheTwoSecondsAgain",
                     {{1000, E::OpenFailed, false, false, false},
                      {2500, E::Opened, false, false, true},
                      {2600, E::OpenFailed, false, false, false},
                      {3500, E::OpenFailed, false, false, false},
                      {4600, E::OpenFailed, true, true, false}}},
        PresenceCase{"TwoFailuresFarApartAreTwoSecondsOfFailure",
                     {{1000, E::OpenFailed, false, false, false}, {600000, E::OpenFailed, true, true, false}}},
        PresenceCase{"SearchAtOnceThenAtMostEveryTwoSeconds",
                     {{0, E::OpenFailed, false, false, false},
                      {2000, E::OpenFailed, true, true, false},
                      {2000, E::TakeSearch, true, true, false},
                      {2001, E::SearchMissed, false, true, false},
                      {2500, E::TakeSearch, false, true, false},
                      {3999, E::TakeSearch, false, true, false},
                      {4000, E::TakeSearch, true, true, false},
                      {4000, E::SearchMissed, false, true, false},
                      {9000, E::TakeSearch, true, true, false},
                      {9001, E::SearchFound, false, false, true},
                      {9002, E::TakeSearch, false, false, true}}},
        PresenceCase{"FoundThenLostAgainSearchesAtOnce",
                     {{0, E::OpenFailed, false, false, false},
                      {2000, E::OpenFailed, true, true, false},
                      {2000, E::TakeSearch, true, true, false},
                      {2000, E::SearchFound, false, false, true},
                      {2100, E::OpenFailed, false, false, false},
                      {4100, E::OpenFailed, true, true, false},
                      {4100, E::TakeSearch, true, true, false}}},
        PresenceCase{"AnOpenThatAnswersWhileLostEndsIt",
                     {{0, E::OpenFailed, false, false, false},
                      {2000, E::OpenFailed, true, true, false},
                      {2100, E::Opened, false, false, true}}}),
    [](const ::testing::TestParamInfo<PresenceCase>& info) { return std::string(info.param.name); });

// The whole text is compared, so the order of the keys and the lack of spaces count as well as the
// values.
TEST(ReaderStateJson, EachConnectionAndState) {
    const struct {
        PortType connection;
        // An empty port comes out as JSON null, not as an empty string. Quotes and backslashes are
        // escaped, and each byte that is not valid UTF-8 becomes U+FFFD, so the two bytes B4 F2
        // give two of them.
        std::string port;
        bool present;
        const char* json;
    } cases[] = {
        {PortType::Usb, "", true, R"({"connection":"usb","port":null,"present":true})"},
        {PortType::Hid, "", false, R"({"connection":"hid","port":null,"present":false})"},
        {PortType::Com, "COM5", true, R"({"connection":"com","port":"COM5","present":true})"},
        {PortType::None, "", false, R"({"connection":null,"port":null,"present":false})"},
        {PortType::Com, "C\"O\\M", true, R"({"connection":"com","port":"C\"O\\M","present":true})"},
        {PortType::Com, "\xb4\xf2", true, "{\"connection\":\"com\",\"port\":\"\xef\xbf\xbd\xef\xbf\xbd\",\"present\":true}"},
    };
    // The expected JSON doubles as the failure message, since the rows have no names.
    for (const auto& c : cases)
        EXPECT_EQ(cardtext::readerStateJson({c.connection, c.port, c.present}), c.json) << c.json;
}

}  // namespace
