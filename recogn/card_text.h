// card_text.h - pure text logic of the card records: no Windows calls here.
//
// The card's text record is UCS-2 little-endian; fields are cut from it (or
// from the vendor's per-field texts) by character position. Joining fields,
// the SAM identifier's hex text and masking personal data for the log are
// here too, so they can be tested and fuzzed on their own.
#ifndef RECOGN_CARD_TEXT_H
#define RECOGN_CARD_TEXT_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace cardtext {

// Tells whether a byte starts a double-byte character of the ANSI code page
// (which code page is the caller's to choose); empty: every byte stands alone.
using LeadBytePredicate = std::function<bool(unsigned char)>;

// The record's characters (byte 2i + 256 * byte 2i+1) up to the first zero
// character; at most size / 2 of them.
std::wstring textFromRecord(const unsigned char* record, std::size_t size);

// Characters [pos, pos + count) of s, clipped to its end: a cut partly past
// the end yields what there is, one starting past it yields "".
std::wstring cut(const std::wstring& s, std::size_t pos, std::size_t count);

// A YYYYMMDD text: year = characters 0-3, month 4-5, day 6-7, each clipped.
struct DateParts {
    std::wstring year, month, day;
};
DateParts splitDate(const std::wstring& date);

// s without any U+0020 space; other blanks (the ideographic space) stay.
std::wstring withoutSpaces(const std::wstring& s);

// The kinds of card told apart by character 124 of the text, exactly and
// case-sensitively: "I" the 2017 foreigner's card, "Y" the 2023 foreigner's
// card, "J" the residence permit for Hong Kong, Macau and Taiwan residents;
// anything else (or no character 124) a resident identity card.
enum class CardKind { Resident, Permit, Foreign, Foreign2023 };
CardKind cardKindOf(const std::wstring& text);
inline bool isForeignKind(CardKind kind) { return kind == CardKind::Foreign || kind == CardKind::Foreign2023; }
// The card type character of a kind ("I", "Y", "J"); "" for a resident card.
const wchar_t* cardTypeText(CardKind kind);

// The fields cut from a foreigner's card text. fields[i] is field i + 1;
// assigned[i] is false where the text is too short for the field's group,
// which then keeps its earlier value. Spaces are already removed. The sex
// (field 3) is given as its code; its text is the caller's to choose.
enum class ForeignSex { Male, Female, Other };
// The one mapping of a foreign holder's sex to its texts: the name in the
// card's field list, and the fixed GBK bytes the field index and the log
// give whatever the code page ("男", "女", "其他").
struct ForeignSexTexts {
    const wchar_t* name;
    const char* gbk;
};
const ForeignSexTexts& foreignSexTexts(ForeignSex sex);

// The number of fields in each list of the card-data store.
enum { kResidentFields = 15, kForeignFields = 18 };
enum { kForeignMinLength = 60, kForeign2023MinLength = 61 };
struct ForeignCuts {
    std::wstring fields[kForeignFields];
    bool assigned[kForeignFields] = {};
    ForeignSex sex = ForeignSex::Other;
    // Beyond the 18 fields, always given: the English name as printed (inner
    // spaces kept, padding trimmed) and the renewal count (spaces removed;
    // empty on the 2017 card, which has none). The link to the previous
    // card's number (2023 card, 125-127) is assigned only when the text
    // reaches it, like a field group; the 2017 card assigns it empty.
    std::wstring printedName, renewalCount, previousLink;
    bool previousLinkAssigned = false;
};
// The 2017 card ("I"). Requires text.size() >= kForeignMinLength.
ForeignCuts cutForeignCard(const std::wstring& text);
// The 2023 card ("Y"): English name at 26-60 continued at 110-120, sex 15,
// renewal count 16-17, birth 18-25, number 61-78, validity 94-109,
// nationality 121-123, previous card 125-127; fields 16 and 17 (version,
// authority code) do not exist and stay empty. Requires text.size() >=
// kForeign2023MinLength.
ForeignCuts cutForeign2023Card(const std::wstring& text);
// The cuts of either foreign kind.
ForeignCuts cutForeignKind(CardKind kind, const std::wstring& text);
// The length a foreign kind's text must reach before it is decoded at all.
std::size_t foreignMinLength(CardKind kind);

// What a residence permit ("J") adds to the resident layout: pass number
// 110-118 and issue count 119-120, spaces removed.
struct PermitExtras {
    std::wstring passNumber, issueCount;
};
PermitExtras cutPermitExtras(const std::wstring& text);

// The resident layout's free texts as the card's own UCS-2 record holds them
// (name 0-14, address 26-60, authority 79-93), blanks of the padding trimmed:
// characters the ANSI code page lacks survive here.
struct ResidentTexts {
    std::wstring name, address, authority;
};
ResidentTexts cutResidentTexts(const std::wstring& text);

// s without the U+0020 spaces at its start and end.
std::wstring trimSpaces(const std::wstring& s);

// The SAM identifier as "%x" of each byte, no separators: 0F 10 -> "f10".
std::string samIdText(const unsigned char* id, std::size_t size);

// The texts with ";" between neighbours; an empty one keeps its place.
std::string joinFields(const std::vector<const std::string*>& fields);

// One "*" per byte up to the first zero byte, never past maxLength bytes.
std::string maskBytes(const unsigned char* bytes, std::size_t maxLength);

// One "*" per character of an ANSI text; a double-byte character counts once.
std::string maskText(const std::string& text, const LeadBytePredicate& isLeadByte);

// Length of the directory part of a path: the text before its last
// backslash, where a trail byte of a double-byte character is never taken
// for one. 0 when there is no backslash.
std::size_t directoryLength(const std::string& path, const LeadBytePredicate& isLeadByte);

// Bytes of a port name as the library keeps it in a buffer of `size` bytes
// (plugin.ini's comport value, or the name COM_SearchCOM wrote there): up to
// the first zero byte and at most size - 1, so the name always ends inside
// the buffer. 0 for a null name or a size of 0.
std::size_t portNameLength(const char* name, std::size_t size);

}  // namespace cardtext

#endif
