// card_decode.h - the card decoders: the card's text (its record's UCS-2
// characters) and, for the resident layout, the vendor's per-field texts in,
// one Card out. Pure: the conversion of the vendor's ANSI texts is the
// caller's to give.
#ifndef RECOGN_CARD_DECODE_H
#define RECOGN_CARD_DECODE_H

#include <functional>
#include <optional>
#include <string>

#include "card.h"

namespace cardtext {

// ANSI bytes to UTF-16, in the code page the caller chose.
using AnsiToWide = std::function<std::wstring(const std::string&)>;

// A resident identity card or, with "J" at character 124, a residence permit:
// its fields from the vendor's texts (dates cut into year, month and day),
// its free texts, codes and extras from the card's text.
Card residentCard(const std::wstring& cardText, const std::string (&vendorTexts)[kVendorTextCount],
                  const AnsiToWide& toWide);

// A foreigner's card of `kind` (Foreign or Foreign2023); none when the text
// is shorter than foreignMinLength(kind). The groups of fields the text is
// too short for, and the Chinese name and link with them, keep what
// `previous` (the foreign list stored before, may be null) held.
std::optional<Card> foreignCard(CardKind kind, const std::wstring& cardText, const Card* previous);

}  // namespace cardtext

#endif
