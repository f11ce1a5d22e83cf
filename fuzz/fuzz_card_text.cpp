// fuzz_card_text.cpp - any 256-byte text record and any ANSI text through the
// card text logic: the cuts stay inside the text, masking never grows past
// one star per byte, and the directory is a prefix of the path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "card_text.h"

namespace {
bool gbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned char record[256] = {};
    for (std::size_t i = 0; i < size && i < sizeof record; ++i) record[i] = data[i];
    const std::wstring text = cardtext::textFromRecord(record, sizeof record);
    check(text.size() <= 128);

    if (cardtext::isForeignCardText(text)) check(text.size() > 124 && text[124] == L'I');
    if (text.size() >= cardtext::kForeignMinLength) {
        const cardtext::ForeignCuts cuts = cardtext::cutForeignCard(text);
        for (const std::wstring& field : cuts.fields) check(field.size() <= 60 && field.find(L' ') == std::wstring::npos);
        check(cuts.assigned[0] && cuts.assigned[1] && cuts.assigned[3]);
    }
    const cardtext::DateParts date = cardtext::splitDate(text);
    check(date.year.size() <= 4 && date.month.size() <= 2 && date.day.size() <= 2);

    const std::string ansi(reinterpret_cast<const char*>(data), size);
    check(cardtext::maskText(ansi, gbkLead).size() <= ansi.size());
    check(cardtext::maskBytes(data, size).size() <= size);
    check(cardtext::directoryLength(ansi, gbkLead) <= ansi.size());
    check(cardtext::samIdText(data, size < 16 ? size : 16).size() <= 32);
    return 0;
}
