// whole_card.h - the whole current card as one UTF-8 JSON object: the kind
// and every field under a stable English key, dates as YYYY-MM-DD. Pure: the
// caller hands over UTF-8 texts; no Windows calls here.
#ifndef RECOGN_WHOLE_CARD_H
#define RECOGN_WHOLE_CARD_H

#include <string>
#include <utility>
#include <vector>

namespace cardtext {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8FromWide(const std::wstring& text);

// A complete date (4, 2 and 2 digits) as "YYYY-MM-DD"; anything else (a
// resident card valid for life has a word for its end) as its parts joined
// back into the text they were cut from.
std::string isoDate(const std::string& year, const std::string& month, const std::string& day);

// Key and UTF-8 value, in the order they appear in the object.
using CardEntries = std::vector<std::pair<std::string, std::string>>;

// {"kind": kind, <entries>...} on one line. Invalid UTF-8 in a value is
// replaced, never thrown.
std::string wholeCardJson(const std::string& kind, const CardEntries& entries);

// The same object with a last member "photo": the text `photo` points to, or
// null when it is null.
std::string wholeCardJsonWithPhoto(const std::string& kind, const CardEntries& entries, const std::string* photo);

}  // namespace cardtext

#endif
