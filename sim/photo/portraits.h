// portraits.h - the built-in portraits the simulated reader can put on a card:
// a head-and-shoulders silhouette on a near-white background, in a few
// variants (hair, skin and clothes colours, hair length).
#ifndef SIM_PORTRAITS_H
#define SIM_PORTRAITS_H

#include "photo_format.h"

namespace simphoto {

enum { kFirstPortrait = 1, kLastPortrait = 4 };

// Every background pixel has this colour: all channels above 240 and none
// 255, so a whitening pass that lifts near-white pixels makes it pure white.
constexpr Rgb kBackground = {245, 246, 244};

// False for a variant outside kFirstPortrait..kLastPortrait.
bool portrait(int variant, SmallImage& out);

}  // namespace simphoto

#endif
