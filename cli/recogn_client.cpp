// recogn_client.cpp - field fetching over recogn.dll's GetIdCardData.
#include "recogn_client.h"

#include <vector>

#include "card_text.h"
#include "whole_card_view.h"
#include "text_win.h"

namespace idcard {

namespace {
// The most any index gives, its zero included (the guide's "Maximum sizes").
// The buffer is never smaller, because while the worker runs a new card may
// be stored between the size query and the copy, and the copy must still fit.
const int kMinFieldBuffer = 8192;
}  // namespace

std::string fetchBytes(const RecognApi& api, int index) {
    const int size = api.GetIdCardData(index, nullptr);
    if (size <= 1) return std::string();
    std::vector<char> buffer(static_cast<size_t>(size < kMinFieldBuffer ? kMinFieldBuffer : size) + 1, '\0');
    const int copied = api.GetIdCardData(index, buffer.data());
    if (copied <= 1) return std::string();
    return std::string(buffer.data());
}

namespace {

// A GBK field in UTF-8.
std::string fetchField(const RecognApi& api, int index) { return gbkToUtf8(fetchBytes(api, index)); }

// Which list the library serves: the lists differ in length, so index 16
// names no field of a resident card's list (0) and is a foreign card's
// version (its size, or -1 when empty).
bool foreignListIsCurrent(const RecognApi& api) { return api.GetIdCardData(RECOGN_FOR_CARD_VERSION, nullptr) != 0; }

CardView fetchCardByFields(const RecognApi& api) {
    const bool foreign = foreignListIsCurrent(api);
    const int count = foreign ? cardtext::kForeignFields : cardtext::kResidentFields;
    std::vector<std::string> fields;
    for (int index = 1; index <= count; ++index) fields.push_back(fetchField(api, index));
    return foreign ? foreignView(fields) : residentView(fields);
}

}  // namespace

CardWithPhoto fetchCardWithPhoto(const RecognApi& api, CardView* view, std::string* photoUrl) {
    const std::string card = fetchBytes(api, RECOGN_WHOLE_CARD_PHOTO);
    if (!card.empty()) return viewFromCardPhotoJson(card, view, photoUrl) ? CardWithPhoto::Read : CardWithPhoto::NotOffered;
    // Nothing: no card stored (-1), or an index this library does not know (0).
    return api.GetIdCardData(RECOGN_WHOLE_CARD_PHOTO, nullptr) == 0 ? CardWithPhoto::NotOffered : CardWithPhoto::NoCard;
}

bool fetchCurrentCard(const RecognApi& api, CardView* view) {
    const std::string card = fetchBytes(api, RECOGN_WHOLE_CARD);  // already UTF-8
    if (!card.empty() && viewFromCardJson(card, view)) return true;

    // A library without the whole-card record: the fields one by one. (The
    // joined record, index 20, is no help: a field may hold a ";".)
    CardView single = fetchCardByFields(api);
    for (const CardEntry& entry : single.entries)
        if (!entry.value.empty()) {
            *view = single;
            return true;
        }
    return false;
}

}  // namespace idcard
