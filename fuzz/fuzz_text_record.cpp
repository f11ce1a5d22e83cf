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

// What every foreign cut promises: no field longer than the name text, no
// space in any field, the name, sex and number always assigned.
void checkForeignCuts(const cardtext::ForeignCuts& cuts) {
    for (const std::wstring& field : cuts.fields) check(field.size() <= 60 && field.find(L' ') == std::wstring::npos);
    check(cuts.assigned[0] && cuts.assigned[1] && cuts.assigned[2] && cuts.assigned[3]);
    check(cuts.printedName.size() <= 60 && cuts.renewalCount.size() <= 2 && cuts.previousLink.size() <= 3);
}

// The 2017 foreigner's card: the 18 fields cut by recogn.dll from the text.
void foreignCuts(const unsigned char* /*record*/, const std::wstring& text) {
    if (text.size() < cardtext::kForeignMinLength) return;
    const cardtext::ForeignCuts cuts = cardtext::cutForeignCard(text);
    checkForeignCuts(cuts);
}

// The 2023 foreigner's card: its own layout into the same 18 fields.
void foreign2023Cuts(const unsigned char* /*record*/, const std::wstring& text) {
    if (text.size() < cardtext::kForeign2023MinLength) return;
    const cardtext::ForeignCuts cuts = cardtext::cutForeign2023Card(text);
    checkForeignCuts(cuts);
    check(cuts.fields[3].size() <= 18 && cuts.fields[15].empty() && cuts.fields[16].empty());
    check(cuts.fields[0].size() + cuts.fields[1].size() <= 46);
}

// The residence permit: the resident texts and its two extras.
void permitCuts(const unsigned char* /*record*/, const std::wstring& text) {
    const cardtext::PermitExtras extras = cardtext::cutPermitExtras(text);
    check(extras.passNumber.size() <= 9 && extras.issueCount.size() <= 2);
    const cardtext::ResidentTexts texts = cardtext::cutResidentTexts(text);
    check(texts.name.size() <= 15 && texts.address.size() <= 35 && texts.authority.size() <= 15);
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
    {"foreign2023", foreign2023Cuts},
    {"permit", permitCuts},
    {"resident", residentCuts},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned char record[simcard::kTextRecordSize] = {};
    for (std::size_t i = 0; i < size && i < sizeof record; ++i) record[i] = data[i];

    const std::wstring text = cardtext::textFromRecord(record, sizeof record);
    check(text.size() <= simcard::kTextChars && text.find(L'\0') == std::wstring::npos);
    const cardtext::CardKind kind = cardtext::cardKindOf(text);
    const wchar_t type = text.size() > 124 ? text[124] : L'\0';
    check((kind == cardtext::CardKind::Foreign) == (type == L'I'));
    check((kind == cardtext::CardKind::Foreign2023) == (type == L'Y'));
    check((kind == cardtext::CardKind::Permit) == (type == L'J'));
    check(simcard::isForeignRecord(record) == (record[248] == 'I' && record[249] == 0));

    for (const CardKind& kind : kCardKinds) kind.cuts(record, text);
    return 0;
}
