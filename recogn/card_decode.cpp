// card_decode.cpp - the decoders: resident and foreign cards into Card values.
#include "card_decode.h"

namespace cardtext {

namespace {

// Turns card text into Card values without touching shared state. residentCard takes its fields
// from the vendor's texts and its codes, free texts and permit extras from the card text;
// foreignCard cuts everything from the card text and fills gaps from the previous foreign card.
// These enumerators index vendorTexts, so their order must match the array's.
enum VendorText {
    kName, kSex, kNation, kBirth, kAddress, kNumber, kAuthority, kValidFrom, kValidTo,
};

// Position is 1-based and the list must already be sized: 4 writes fields[3] to fields[5], and 13
// ends at fields[14], the last resident entry.
void putDate(std::vector<std::wstring>& fields, int position, const std::wstring& date) {
    DateParts parts = splitDate(date);
    fields[position - 1] = std::move(parts.year);
    fields[position] = std::move(parts.month);
    fields[position + 1] = std::move(parts.day);
}

}  // namespace

Card residentCard(const std::wstring& cardText, const std::string (&vendorTexts)[kVendorTextCount],
                  const AnsiToWide& toWide) {
    Card card;
    // Any kind other than Permit becomes Resident here, so the caller must sort out foreign cards
    // first.
    card.kind = cardKindOf(cardText) == CardKind::Permit ? CardKind::Permit : CardKind::Resident;
    for (int i = 0; i < kVendorTextCount; ++i) card.vendorTexts[i] = vendorTexts[i];
    auto text = [&](int which) { return toWide(vendorTexts[which]); };
    std::vector<std::wstring>& f = card.fields;
    f.resize(kResidentFields);
    f[0] = text(kName);
    f[1] = text(kSex);
    f[2] = text(kNation);
    putDate(f, 4, text(kBirth));
    f[6] = text(kAddress);
    f[7] = text(kNumber);
    f[8] = text(kAuthority);
    putDate(f, 10, text(kValidFrom));
    putDate(f, 13, text(kValidTo));

    card.recordTexts = cutResidentTexts(cardText);
    // A permit holder has no nation: blanks there are no code.
    card.sexCode = withoutSpaces(cut(cardText, 15, 1));
    card.nationCode = withoutSpaces(cut(cardText, 16, 2));
    if (card.kind == CardKind::Permit) card.permit = cutPermitExtras(cardText);
    return card;
}

std::optional<Card> foreignCard(CardKind kind, const std::wstring& cardText, const Card* previous) {
    if (cardText.size() < foreignMinLength(kind)) return std::nullopt;
    const ForeignCuts cuts = cutForeignKind(kind, cardText);
    const bool carry = previous && previous->foreign();
    Card card;
    card.kind = kind;
    card.fields.resize(kForeignFields);
    for (int i = 0; i < kForeignFields; ++i)
        if (cuts.assigned[i]) card.fields[i] = cuts.fields[i];
        else if (carry) card.fields[i] = previous->field(i + 1);
    card.sex = cuts.sex;
    card.fields[2] = foreignSexTexts(cuts.sex).name;
    card.foreignSexCode = withoutSpaces(cut(cardText, kind == CardKind::Foreign2023 ? 15 : 60, 1));
    card.printedName = cuts.printedName;
    card.renewalCount = cuts.renewalCount;
    card.chineseName = cuts.assigned[5] ? cuts.fields[5] : carry ? previous->chineseName : std::wstring();
    card.previousLink = cuts.previousLinkAssigned ? cuts.previousLink : carry ? previous->previousLink : std::wstring();
    return card;
}

}  // namespace cardtext
