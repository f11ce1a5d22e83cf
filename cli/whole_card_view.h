// whole_card_view.h - the card a whole-card record describes: recogn.dll's field
// index 27, one UTF-8 JSON object with "kind" first and every value a string,
// and index 28, the same object with the card's photo. Pure: no Windows calls.
#ifndef IDCARD_WHOLE_CARD_VIEW_H
#define IDCARD_WHOLE_CARD_VIEW_H

#include <string>

#include "card_view.h"

namespace idcard {

// An object whose "kind" names one of the four kinds and whose values are all
// strings gives a view with one entry per other member, in the record's
// order, labelled like the per-field views (a key without a known label is
// its own label). Anything else (not JSON, another kind, a value that is not
// a string): false, and view is left alone, so the caller falls back to the
// fields.
bool viewFromCardJson(const std::string& json, CardView* view);

// Index 28: index 27's object plus "photo", a PNG data URL or null. The view
// as viewFromCardJson gives it and the photo's URL ("" for null); false, both
// left alone, for anything else (a "photo" that is neither string nor null).
bool viewFromCardPhotoJson(const std::string& json, CardView* view, std::string* photoUrl);

}  // namespace idcard

#endif
