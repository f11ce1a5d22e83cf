// nations.h - the two-digit ethnic group codes of the resident card and their
// names, as the vendor library's text lookup reports them.
#ifndef SIM_NATIONS_H
#define SIM_NATIONS_H

#include <string>

namespace simcard {

// Name of the group with the two-digit `code` ("01" 汉 .. "56" 基诺, "97" 其他,
// "98" 外国血统中国籍人士); nullptr for any other code.
const char16_t* nationName(const std::u16string& code);

}  // namespace simcard

#endif
