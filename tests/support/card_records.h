// card_records.h - card text records built from fields, as the reader hands
// them over: 256 bytes of UCS-2 little-endian text, each field at its fixed
// position and padded with spaces (a longer value is cut to its width).
// Photo records come from the simulated reader (SimReader::buildCardFile).
#ifndef RECOGN_TEST_CARD_RECORDS_H
#define RECOGN_TEST_CARD_RECORDS_H

#include <string>
#include <vector>

namespace testsupport {

using Record = std::vector<unsigned char>;

// The default dates of every kind differ in their days and months, so that
// a field taken from the wrong date, or a day taken for a month, shows.
// Numbers that encode the birth date carry a valid check digit.

// Resident identity card; the defaults describe a made-up holder.
struct ResidentFields {
    std::wstring name = L"\x5f20\x4e09";          // 张三, positions 0-14
    std::wstring sex = L"1";                       // 15: 1 male, 2 female
    std::wstring nation = L"01";                   // 16-17
    std::wstring birth = L"19920315";              // 18-25
    std::wstring address = L"\x5317\x4eac\x5e02\x4e1c\x57ce\x533a\x6d4b\x8bd5\x8def" L"1\x53f7";  // 北京市东城区测试路1号, 26-60
    std::wstring number = L"110101199203151238";  // 61-78
    std::wstring authority = L"\x5317\x4eac\x5e02\x516c\x5b89\x5c40";  // 北京市公安局, 79-93
    std::wstring validFrom = L"20230708";          // 94-101
    std::wstring validTo = L"20330912";            // 102-109
};

// Foreigner's permanent residence card.
struct ForeignFields {
    std::wstring enName = L"SMITH,JOHN";           // 0-59
    std::wstring sex = L"1";                       // 60
    std::wstring number = L"USA110086041701";      // 61-75
    std::wstring nationality = L"USA";             // 76-78
    std::wstring cnName = L"\x53f2\x5bc6\x65af";   // 史密斯, 79-93
    std::wstring validFrom = L"20210605";          // 94-101
    std::wstring validTo = L"20311120";            // 102-109
    std::wstring birth = L"19860417";              // 110-117
    std::wstring version = L"01";                  // 118-119
    std::wstring authorityCode = L"1100";          // 120-123
    std::wstring type = L"I";                      // 124: what marks the foreign card
};

// Residence permit for Hong Kong, Macau and Taiwan residents: the resident
// layout and two fields of its own.
struct PermitFields {
    ResidentFields common = permitCommon();
    std::wstring passNumber = L"H60218473";        // 110-118
    std::wstring issueCount = L"01";               // 119-120
    std::wstring type = L"J";                      // 124

    static ResidentFields permitCommon() {
        ResidentFields f;
        f.name = L"\x9648\x5927\x6587";            // 陈大文
        f.address = L"";
        f.number = L"810000199203150124";
        f.authority = L"\x6df1\x5733\x5e02\x516c\x5b89\x5c40";  // 深圳市公安局
        return f;
    }
};

// The 2023 foreigner's permanent residence card.
struct Foreign2023Fields {
    std::wstring cnName = L"\x53f2\x5bc6\x65af";   // 史密斯, 0-14
    std::wstring sex = L"1";                       // 15
    std::wstring renewalCount = L"01";             // 16-17
    std::wstring birth = L"19880621";              // 18-25
    std::wstring enName = L"SMITH,JOHN";           // characters 1-35 at 26-60, 36-46 at 110-120
    std::wstring number = L"931036198806210018";   // 61-78
    std::wstring validFrom = L"20240305";          // 94-101
    std::wstring validTo = L"20341128";            // 102-109
    std::wstring nationality = L"USA";             // 121-123
    std::wstring type = L"Y";                      // 124
    std::wstring previousLink = L"USA";            // 125-127
};

// The 128 characters of a card's text, fields in place, rest spaces.
std::wstring residentText(const ResidentFields& fields = ResidentFields());
std::wstring foreignText(const ForeignFields& fields = ForeignFields());
std::wstring permitText(const PermitFields& fields = PermitFields());
std::wstring foreign2023Text(const Foreign2023Fields& fields = Foreign2023Fields());

Record residentRecord(const ResidentFields& fields = ResidentFields());
Record foreignRecord(const ForeignFields& fields = ForeignFields());
Record permitRecord(const PermitFields& fields = PermitFields());
Record foreign2023Record(const Foreign2023Fields& fields = Foreign2023Fields());

// Any text as a record: UCS-2 LE, zero-filled after the text, cut at `size`.
Record rawRecord(const std::wstring& text, size_t size = 256);

}  // namespace testsupport

#endif
