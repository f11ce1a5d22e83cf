// field_access.cpp - the current card by index: its fields as narrow text in
// the code page it was decoded in, all of them at once as the joined record,
// what the newer card kinds add (21-26), and the whole card as one UTF-8 JSON
// object without (27) or with (28) its photo, and the reader's state (29);
// and its photo as a bitmap (PhotoFiles). Each call takes the current card
// from the store once and answers from that one value.
#include <cstring>
#include <string>
#include <vector>

#include "QXIdCardImpl.h"
#include "ansi.h"

namespace {

using cardtext::Card;
using cardtext::CardKind;

// The foreign joined record lays its fields out like the resident one (name,
// sex, nation, birth date, ...); the English name's second part goes last.
const int kForeignJoinOrder[cardtext::kForeignFields] = {1, 3, 5, 13, 14, 15, 6, 4, 17, 7, 8, 9, 10, 11, 12, 16, 18, 2};

int copyOut(const std::string& text, char* buffer) {
    if (buffer) std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size()) + 1;
}

// A field's result: -1 empty, else its size with the buffer filled.
int serve(const std::string& text, char* buffer) { return text.empty() ? -1 : copyOut(text, buffer); }

std::string narrow(const Card& card, const std::wstring& text) { return codePageFromWide(card.codePage, text); }

// Field `position` of the card's list as the host gets it. A foreign card's
// sex is one of three fixed GBK texts (none once the card was taken away).
std::string narrowField(const Card& card, int position) {
    if (card.foreign() && position == 3 && !card.field(3).empty()) return cardtext::foreignSexTexts(card.sex).gbk;
    return narrow(card, card.field(position));
}

std::string joinedRecord(const Card& card) {
    const bool foreign = card.foreign();
    const int count = foreign ? cardtext::kForeignFields : cardtext::kResidentFields;
    std::vector<std::string> texts;
    std::vector<const std::string*> parts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) texts.push_back(narrowField(card, foreign ? kForeignJoinOrder[i] : i + 1));
    for (const std::string& t : texts) parts.push_back(&t);
    return cardtext::joinFields(parts);
}

// Indexes 21 to 26: 0 where the card's kind has no such field.
int serveExtra(const Card& card, int index, char* buffer) {
    const CardKind kind = card.kind;
    switch (index) {
    case RECOGN_CARD_TYPE:
        return kind == CardKind::Resident ? 0 : serve(narrow(card, cardtext::cardTypeText(kind)), buffer);
    case RECOGN_PASS_NUMBER: return kind == CardKind::Permit ? serve(narrow(card, card.permit.passNumber), buffer) : 0;
    case RECOGN_ISSUE_COUNT: return kind == CardKind::Permit ? serve(narrow(card, card.permit.issueCount), buffer) : 0;
    case RECOGN_RENEWAL_COUNT:
        return kind == CardKind::Foreign2023 ? serve(narrow(card, card.renewalCount), buffer) : 0;
    case RECOGN_PREVIOUS_CARD:
        return kind == CardKind::Foreign2023 ? serve(narrow(card, card.previousLink), buffer) : 0;
    case RECOGN_EN_NAME_PRINTED: return card.foreign() ? serve(narrow(card, card.printedName), buffer) : 0;
    default: return 0;
    }
}

}  // namespace

int QXIdCardImpl::IdCardGetData(int index, char* buffer) {
    if (!m_vendor.readerLoaded()) return -1;
    try {
        if (index == RECOGN_READER_STATE) return serve(m_store.readerStateRecord(), buffer);
        if (index == RECOGN_WHOLE_CARD || index == RECOGN_WHOLE_CARD_PHOTO) {
            const std::shared_ptr<const std::string> record = m_store.wholeRecord(index == RECOGN_WHOLE_CARD_PHOTO);
            return record ? serve(*record, buffer) : -1;
        }
        const std::shared_ptr<const Card> current = m_store.current();
        static const Card kNoCard = [] {
            Card none;
            none.fields.resize(cardtext::kResidentFields);
            return none;
        }();
        const Card& card = current ? *current : kNoCard;
        const int count = card.foreign() ? cardtext::kForeignFields : cardtext::kResidentFields;

        if (index >= 1 && index <= count) return serve(narrowField(card, index), buffer);
        if (index == RECOGN_JOINED_RECORD) return card.field(1).empty() ? -1 : copyOut(joinedRecord(card), buffer);
        if (index < RECOGN_CARD_TYPE || index > RECOGN_EN_NAME_PRINTED) return 0;
        return card.holdsFields() ? serveExtra(card, index, buffer) : 0;  // an empty store has no kind
    } catch (...) {
        return -1;  // out of memory: the buffer is untouched
    }
}

HBITMAP QXIdCardImpl::IdCardGetPhoto() {
    return m_photos.load([this] { return m_store.current(); });
}
