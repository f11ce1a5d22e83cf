// card_view.h - a decoded card as idcard.exe shows it: its kind and a list of
// named entries (dates already joined), built from the library's fields.
// Pure: fields arrive as UTF-8 strings, no Windows calls.
#ifndef IDCARD_CARD_VIEW_H
#define IDCARD_CARD_VIEW_H

#include <string>
#include <vector>

namespace idcard {

// The four kinds of card the library reads; the whole-card record names them.
enum class CardKind { Resident, Permit, Foreign, Foreign2023 };

struct CardEntry {
    std::string key;    // stable JSON key, e.g. "birth_date"
    std::string label;  // text output label, e.g. "Birth date"
    std::string value;  // UTF-8; empty when the card left the field empty
};

struct CardView {
    CardKind kind = CardKind::Resident;
    std::vector<CardEntry> entries;
};

// "resident", "permit", "foreign", "foreign2023": the value of the "kind" key.
const char* kindKey(CardKind kind);
// The kind for a "kind" value; false for a value that names none.
bool kindFromKey(const std::string& key, CardKind* kind);
// "resident identity card", "residence permit (Hong Kong, Macau, Taiwan)",
// "foreign permanent resident card", "foreign permanent resident card (2023)".
const char* kindLabel(CardKind kind);

// fields[i] is field index i + 1 of the card's list; missing trailing fields
// count as empty. Dates are joined by the library's rule (its whole-card
// record's): YYYY-MM-DD when complete, else the text as it stands.
CardView residentView(const std::vector<std::string>& fields);
CardView foreignView(const std::vector<std::string>& fields);

}  // namespace idcard

#endif
