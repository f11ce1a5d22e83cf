// recogn_client.h - idcard.exe's use of recogn.dll: the check for the vendor
// libraries beside it and fetching a decoded card through GetIdCardData.
#ifndef IDCARD_RECOGN_CLIENT_H
#define IDCARD_RECOGN_CLIENT_H

#include <windows.h>

#include <string>

#include "card_view.h"

namespace idcard {

// The folder recogn.dll was loaded from, without a trailing backslash.
std::wstring recognDirectory();
// The folder of a loaded module (nullptr: idcard.exe), the same way.
std::wstring moduleDirectory(HMODULE module);

// The first of trendcote.dll and WltRS.dll that is not beside recogn.dll, or
// "" when both are there. InitIdCard fails the same way whether a library is
// missing or no reader answers, so the host tells them apart beforehand.
std::string missingVendorLibrary();

// Which list the library serves now, told by field index 16 (see the source).
CardKind currentCardKind();

// The current card, one GetIdCardData call per field. Used after ReadIdCard,
// when no worker can change the card between two calls.
CardView fetchCardByFields();

// The current card for the watch callback: the joined record (index 20) gives
// all fields of one card in one call, so they cannot mix two cards. When the
// record is refused (its field 1, a foreign card's English name part, can be
// empty) the fields are fetched one by one instead. False when neither works.
bool fetchCardByRecord(CardView* view);

}  // namespace idcard

#endif
