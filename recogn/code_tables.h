// code_tables.h - the standard code tables of the card records: the sex codes
// (GB/T 2261.1) and the two-digit ethnic group codes (GB 3304) with their
// names. Pure: no Windows calls here.
#ifndef RECOGN_CODE_TABLES_H
#define RECOGN_CODE_TABLES_H

#include <string>

namespace cardtext {

// Name of the sex with the one-digit `code` ("0" 未知的性别, "1" 男, "2" 女,
// "9" 未说明的性别); nullptr for any other code.
const char16_t* sexName(const std::u16string& code);

// Name of the group with the two-digit `code` ("01" 汉 .. "56" 基诺, "97" 其他,
// "98" 外国血统中国籍人士); nullptr for any other code.
const char16_t* nationName(const std::u16string& code);

}  // namespace cardtext

#endif
