// card_record.h - a Card as the whole-card JSON record (UTF-8), with or
// without its photo. Every text comes from the card's own UCS-2 record or
// from the vendor's texts decoded as GBK, never with the code page of the
// machine, so the record is right on every machine. Pure: the GBK decoding
// is the caller's to give.
#ifndef RECOGN_CARD_RECORD_H
#define RECOGN_CARD_RECORD_H

#include <string>

#include "card.h"
#include "card_decode.h"

namespace cardtext {

// {"kind": ..., every field under its key}; "" when the card holds no field.
std::string wholeCardRecord(const Card& card, const AnsiToWide& fromGbk);

// The same object with "photo" last: the PNG data URL of the card's photo,
// or null when it has none.
std::string wholeCardRecordWithPhoto(const Card& card, const AnsiToWide& fromGbk);

}  // namespace cardtext

#endif
