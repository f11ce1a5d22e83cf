// card_text.h - pure text logic of the card records: no Windows calls here.
//
// The card's text record is UCS-2 little-endian; fields are cut from it (or
// from the vendor's per-field texts) by character position. Joining fields,
// the SAM identifier's hex text and masking personal data for the log are
// here too, so they can be tested and fuzzed on their own.
#ifndef RECOGN_CARD_TEXT_H
#define RECOGN_CARD_TEXT_H

#include <cstddef>
#include <string>
#include <vector>

namespace cardtext {

// Tells whether a byte starts a double-byte character of the ANSI code page.
using LeadBytePredicate = bool (*)(unsigned char);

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

// Character 124 is "I" on a foreigner's permanent residence card.
bool isForeignCardText(const std::wstring& text);

// The fields cut from a foreigner's card text. fields[i] is field i + 1;
// assigned[i] is false where the text is too short for the field's group,
// which then keeps its earlier value. Spaces are already removed. The sex
// (field 3) is given as its code; its text is the caller's to choose.
enum class ForeignSex { Male, Female, Other };
enum { kForeignMinLength = 60, kForeignFields = 18 };
struct ForeignCuts {
    std::wstring fields[kForeignFields];
    bool assigned[kForeignFields] = {};
    ForeignSex sex = ForeignSex::Other;
};
// Requires text.size() >= kForeignMinLength.
ForeignCuts cutForeignCard(const std::wstring& text);

// The card number of a foreigner's card (characters 61-75, spaces removed).
std::wstring foreignCardNumber(const std::wstring& text);

// The SAM identifier as "%x" of each byte, no separators: 0F 10 -> "f10".
std::string samIdText(const unsigned char* id, std::size_t size);

// The texts with ";" between neighbours; an empty one keeps its place.
std::string joinFields(const std::vector<const std::string*>& fields);

// One "*" per byte up to the first zero byte, never past maxLength bytes.
std::string maskBytes(const unsigned char* bytes, std::size_t maxLength);

// One "*" per character of an ANSI text; a double-byte character counts once.
std::string maskText(const std::string& text, LeadBytePredicate isLeadByte);

// Length of the directory part of a path: the text before its last
// backslash, where a trail byte of a double-byte character is never taken
// for one. 0 when there is no backslash.
std::size_t directoryLength(const std::string& path, LeadBytePredicate isLeadByte);

// Bytes of a port name as the library keeps it in a buffer of `size` bytes
// (plugin.ini's comport value, or the name COM_SearchCOM wrote there): up to
// the first zero byte and at most size - 1, so the name always ends inside
// the buffer. 0 for a null name or a size of 0.
std::size_t portNameLength(const char* name, std::size_t size);

}  // namespace cardtext

#endif
