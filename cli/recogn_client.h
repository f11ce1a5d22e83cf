// recogn_client.h - fetching the decoded card from recogn.dll through its
// GetIdCardData export (see recogn_library.h for how the exports are found).
#ifndef IDCARD_RECOGN_CLIENT_H
#define IDCARD_RECOGN_CLIENT_H

#include <windows.h>

#include <string>

#include "card_view.h"
#include "recogn_library.h"

namespace idcard {

// The bytes of field `index` as the library gives them (ANSI, or UTF-8 for
// the whole-card record); "" when the field is empty or names no field. Safe
// while the worker runs for every index but 28: the buffer holds the largest
// any of them gives, but index 28 (the card with its photo) may grow past the
// size asked for when a new card is stored between the size query and the
// copy. Index 28 is fetched here only with no worker running (a one-shot
// read); the service takes it into a buffer of its own (reader_port.cpp).
std::string fetchBytes(const RecognApi& api, int index);

// The current card, whichever path the library offers:
//  1. the whole-card record (RECOGN_WHOLE_CARD, index 27): one call, all of
//     one card, UTF-8, characters outside GBK kept, every card kind;
//  2. for a library without it, one GetIdCardData call per field, decoded
//     as code page 936 whatever the system's code page is (a resident or a
//     foreign list, without what the newer kinds add).
// Both are safe in the watch callback, where the card is current. False when
// nothing is stored (the card was taken away already).
bool fetchCurrentCard(const RecognApi& api, CardView* view);

// The current card and its photo in one call, from the whole card with its
// photo (RECOGN_WHOLE_CARD_PHOTO, index 28): both of one stored card.
// `photoUrl` is the photo's PNG data URL, "" when the library made none.
// NotOffered: a library without index 28 (or a record it cannot read): the
// caller takes the card and photo the older way.
enum class CardWithPhoto { Read, NoCard, NotOffered };
CardWithPhoto fetchCardWithPhoto(const RecognApi& api, CardView* view, std::string* photoUrl);

}  // namespace idcard

#endif
