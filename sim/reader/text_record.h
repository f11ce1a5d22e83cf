// text_record.h - the card's 256-byte text record as the simulated reader
// builds and reads it: 128 UCS-2 little-endian characters, fields at fixed
// positions, padded with spaces. Pure C++.
//
// Resident card: name 0-14, sex code 15, nation code 16-17, birth 18-25,
// address 26-60, number 61-78, issuing authority 79-93, validity start 94-101,
// validity end 102-109, 110-127 spaces.
// Foreigner's card: English name 0-59, sex code 60, card number 61-75,
// nationality 76-78, Chinese name 79-93, validity start 94-101, validity end
// 102-109, birth 110-117, card version 118-119, authority code 120-123,
// card type 124 "I", 125-127 spaces.
// Residence permit for Hong Kong, Macau and Taiwan residents: the resident
// layout, then pass number 110-118, issue count 119-120, card type 124 "J".
// 2023 foreigner's card: Chinese name 0-14, sex code 15, renewal count
// 16-17, birth 18-25, English name characters 1-35 at 26-60, card number
// 61-78, validity start 94-101, validity end 102-109, English name
// characters 36-46 at 110-120, nationality 121-123, card type 124 "Y",
// previous card link 125-127.
#ifndef SIM_TEXT_RECORD_H
#define SIM_TEXT_RECORD_H

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace simcard {

enum { kTextRecordSize = 256, kTextChars = 128, kTextInfoFields = 9 };

using TextRecord = std::array<std::uint8_t, kTextRecordSize>;
using FieldValues = std::map<std::string, std::u16string>;  // card file key -> text

// Where a card file key goes in the record.
struct FieldSpan {
    const char* key;
    int start;
    int width;
};

// Fields missing from `values` stay spaces; too long ones are cut to their
// width. Characters above U+FFFF cannot be held and become U+FFFD.
TextRecord residentRecord(const FieldValues& values);
// The foreigner's Chinese name comes from "cn_name", else from "name".
TextRecord foreignRecord(const FieldValues& values);
TextRecord permitRecord(const FieldValues& values);
TextRecord foreign2023Record(const FieldValues& values);

// The record's 128 characters, zeros included.
std::u16string recordChars(const std::uint8_t* record);

// Character 124 is "I".
bool isForeignRecord(const std::uint8_t* record);
// Character 124 is "Y".
bool isForeign2023Record(const std::uint8_t* record);

// What GetTextInfo reports for `index` (1 to 9), before conversion to the
// ANSI code page: the field's characters up to a zero character, trailing
// spaces removed. Resident record: 1 name, 2 sex (code "1" 男, "2" 女, "0"
// 未知, "9" 未说明, else the code itself), 3 nation (code to name, an unknown
// code itself), 4 birth, 5 address, 6 number, 7 authority, 8 validity start,
// 9 validity end. Foreigner's record: 1 English name, 2 sex as above,
// 3 nationality, 4 birth, 5 Chinese name, 6 card number, 7 authority code,
// 8 validity start, 9 validity end. A 2023 foreigner's record numbers its
// fields like the 2017 one (7, the authority code it lacks, is ""). A
// residence permit's record is read like a resident's. Any other index: "".
std::u16string textInfo(const std::uint8_t* record, int index);

}  // namespace simcard

#endif
