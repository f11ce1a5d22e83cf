// portrait_pixels.h - tells which card a photo belongs to: the whitened
// pixels the host should see for each built-in portrait of the simulated
// reader, made by the scenario's own photo decoder in a private folder, and
// the portrait a bitmap handle shows.
#ifndef RECOGN_TEST_PORTRAIT_PIXELS_H
#define RECOGN_TEST_PORTRAIT_PIXELS_H

#include <windows.h>

#include <vector>

#include "../reading/bmp_fixture.h"
#include "scenario.h"

namespace photoid {

// What the host sees of portraits 1 to 4 (index 0 unused).
class Portraits {
public:
    explicit Portraits(testsupport::Scenario& scenario);
    // The built-in portrait `variant` as a photo record.
    testsupport::Record record(int variant) const { return m_records[variant]; }
    // 1-4: the portrait the bitmap shows exactly; 0: none of them (or no bitmap).
    int portraitOf(HBITMAP bitmap) const;
    int portraitOf(const bmpfixture::Pixels& shown) const;

private:
    std::vector<testsupport::Record> m_records;
    std::vector<bmpfixture::Pixels> m_pixels;
};

// A resident card with its own number, so that no same-card test joins two.
testsupport::Record residentCard(int variant);

}  // namespace photoid

#endif
