// fuzz_text_record.cpp - any 256-byte text record through the pure cuts of
// each card kind: every cut stays inside the text and the kind test agrees
// with the character that decides it. One row of kCardKinds per kind; a new
// card kind adds its row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "card_text.h"
#include "text_record.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// The foreigner's card: the 18 fields cut by recogn.dll from the text.
void foreignCuts(const unsigned char* /*record*/, const std::wstring& text) {
    if (text.size() < cardtext::kForeignMinLength) return;
    const cardtext::ForeignCuts cuts = cardtext::cutForeignCard(text);
    for (const std::wstring& field : cuts.fields) check(field.size() <= 60 && field.find(L' ') == std::wstring::npos);
    check(cuts.assigned[0] && cuts.assigned[1] && cuts.assigned[2] && cuts.assigned[3]);
    check(cardtext::foreignCardNumber(text) == cuts.fields[3]);
}

// The resident card: the reader's per-field texts (what GetTextInfo hands
// recogn.dll) and the dates recogn.dll cuts from them.
void residentCuts(const unsigned char* record, const std::wstring& /*text*/) {
    for (int index = 0; index <= simcard::kTextInfoFields + 1; ++index) {
        const std::u16string field = simcard::textInfo(record, index);
        check(field.size() <= simcard::kTextChars);
        if (index < 1 || index > simcard::kTextInfoFields) check(field.empty());
        const std::wstring wide(field.begin(), field.end());
        const cardtext::DateParts date = cardtext::splitDate(wide);
        check(date.year.size() <= 4 && date.month.size() <= 2 && date.day.size() <= 2);
        check(date.year + date.month + date.day == cardtext::cut(wide, 0, 8));
    }
}

struct CardKind {
    const char* name;
    void (*cuts)(const unsigned char* record, const std::wstring& text);
};

const CardKind kCardKinds[] = {
    {"foreign", foreignCuts},
    {"resident", residentCuts},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned char record[simcard::kTextRecordSize] = {};
    for (std::size_t i = 0; i < size && i < sizeof record; ++i) record[i] = data[i];

    const std::wstring text = cardtext::textFromRecord(record, sizeof record);
    check(text.size() <= simcard::kTextChars && text.find(L'\0') == std::wstring::npos);
    const bool foreign = cardtext::isForeignCardText(text);
    check(foreign == (text.size() > 124 && text[124] == L'I'));
    check(simcard::isForeignRecord(record) == (record[248] == 'I' && record[249] == 0));

    for (const CardKind& kind : kCardKinds) kind.cuts(record, text);
    return 0;
}
