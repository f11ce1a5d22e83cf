// recogn_client.h - fetching the decoded card from recogn.dll through its
// GetIdCardData export (see recogn_library.h for how the exports are found).
#ifndef IDCARD_RECOGN_CLIENT_H
#define IDCARD_RECOGN_CLIENT_H

#include "card_view.h"
#include "recogn_library.h"

namespace idcard {

// Field index of the whole current card as one UTF-8 JSON object, built in
// one call under the library's lock. A library without it gives 0 (no such
// field); an empty store gives -1.
enum { kCardRecordIndex = 27 };

// The current card, whichever path the library offers, in this order:
//  1. the whole-card record (index 27): one call, UTF-8, characters outside
//     GBK kept;
//  2. the joined record (index 20): all fields of one card in one call, in
//     GBK (decoded as code page 936 whatever the system's code page is);
//  3. one GetIdCardData call per field, when the joined record is refused
//     (its field 1, a foreign card's English name part, can be empty).
// Paths 1 and 2 are safe while the worker runs (the watch callback); path 3
// is too, in the callback, where the card is current. False when nothing is
// stored (the card was taken away already).
bool fetchCurrentCard(const RecognApi& api, CardView* view);

}  // namespace idcard

#endif
