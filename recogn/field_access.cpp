// field_access.cpp - the decoded fields by index, all of one card's fields at
// once as the joined record, what the newer card kinds add (21-26), and the
// whole card as one UTF-8 JSON object (27).
#include <cstring>
#include <string>
#include <vector>

#include "QXIdCardImpl.h"
#include "ansi.h"
#include "card_text.h"
#include "data_lock.h"

namespace {
const int kJoinedRecord = RECOGN_JOINED_RECORD;

// The foreign joined record lays its fields out like the resident one (name,
// sex, nation, birth date, ...); the English name's second part goes last.
const int kForeignJoinOrder[kForeignFieldCount] = {1, 3, 5, 13, 14, 15, 6, 4, 17, 7, 8, 9, 10, 11, 12, 16, 18, 2};

int copyOut(const std::string& text, char* buffer) {
    if (buffer) std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size()) + 1;
}

// A field's result: -1 empty, else its size with the buffer filled.
int serve(const std::string& text, char* buffer) { return text.empty() ? -1 : copyOut(text, buffer); }

}  // namespace

int QXIdCardImpl::IdCardGetData(int index, char* buffer) {
    if (!m_hDll) return -1;
    try {
        DataLock lock(m_csData);
        const bool foreign = m_bForeignCard != 0;
        const int count = foreign ? kForeignFieldCount : kResidentFieldCount;
        auto field = [&](int position) { return foreign ? foreignField(position) : residentField(position); };

        if (index >= 1 && index <= count) return serve(*field(index), buffer);
        if (index == kJoinedRecord) {
            if (field(1)->empty()) return -1;
            std::vector<const std::string*> parts;
            for (int i = 0; i < count; ++i) parts.push_back(field(foreign ? kForeignJoinOrder[i] : i + 1));
            return copyOut(cardtext::joinFields(parts), buffer);
        }
        if (index == RECOGN_READER_STATE) return serve(readerStateRecord(), buffer);
        if (index < RECOGN_CARD_TYPE || index > RECOGN_WHOLE_CARD) return 0;

        if (index == RECOGN_WHOLE_CARD) return serve(wholeCardRecord(), buffer);
        if (!holdsCard(foreign)) return 0;  // an empty store has no kind

        const cardtext::CardKind kind = foreign ? m_nForeignKind : m_nResidentKind;
        using cardtext::CardKind;
        switch (index) {
        case RECOGN_CARD_TYPE:
            return kind == CardKind::Resident ? 0 : serve(ansiFromWide(cardtext::cardTypeText(kind)), buffer);
        case RECOGN_PASS_NUMBER: return kind == CardKind::Permit ? serve(m_strPassNumber, buffer) : 0;
        case RECOGN_ISSUE_COUNT: return kind == CardKind::Permit ? serve(m_strIssueCount, buffer) : 0;
        case RECOGN_RENEWAL_COUNT: return kind == CardKind::Foreign2023 ? serve(m_strForiRenewalCount, buffer) : 0;
        case RECOGN_PREVIOUS_CARD: return kind == CardKind::Foreign2023 ? serve(m_strForiPreviousLink, buffer) : 0;
        case RECOGN_EN_NAME_PRINTED: return foreign ? serve(ansiFromWide(m_wstrForiEnName), buffer) : 0;
        default: return 0;
        }
    } catch (...) {
        return -1;  // out of memory while joining: the buffer is untouched
    }
}
