// field_access.cpp - the decoded fields by index, and all of one card's
// fields at once as the joined record.
#include <cstring>
#include <string>
#include <vector>

#include "QXIdCardImpl.h"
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
}  // namespace

int QXIdCardImpl::IdCardGetData(int index, char* buffer) {
    if (!m_hDll) return -1;
    try {
        DataLock lock(m_csData);
        const bool foreign = m_bForeignCard != 0;
        const int count = foreign ? kForeignFieldCount : kResidentFieldCount;
        auto field = [&](int position) { return foreign ? foreignField(position) : residentField(position); };

        if (index >= 1 && index <= count) {
            const std::string& text = *field(index);
            return text.empty() ? -1 : copyOut(text, buffer);
        }
        if (index != kJoinedRecord) return 0;
        if (field(1)->empty()) return -1;
        std::vector<const std::string*> parts;
        for (int i = 0; i < count; ++i) parts.push_back(field(foreign ? kForeignJoinOrder[i] : i + 1));
        return copyOut(cardtext::joinFields(parts), buffer);
    } catch (...) {
        return -1;  // out of memory while joining: the buffer is untouched
    }
}
