// code_tables.cpp - the sex and ethnic group codes in their standard order.
#include "code_tables.h"

namespace cardtext {

namespace {

// Turns sex and ethnic group codes into names held as string literals, so the returned pointers
// stay valid and need no freeing. Group names sit in code order, which makes the position in the
// array part of the data: moving an entry changes the meaning of its code. Unknown codes give
// nullptr, leaving the fallback to the caller.
const char16_t* const kGroups[56] = {
    u"汉",     u"蒙古",   u"回",     u"藏",     u"维吾尔", u"苗",     u"彝",     u"壮",
    u"布依",   u"朝鲜",   u"满",     u"侗",     u"瑶",     u"白",     u"土家",   u"哈尼",
    u"哈萨克", u"傣",     u"黎",     u"傈僳",   u"佤",     u"畲",     u"高山",   u"拉祜",
    u"水",     u"东乡",   u"纳西",   u"景颇",   u"柯尔克孜", u"土",   u"达斡尔", u"仫佬",
    u"羌",     u"布朗",   u"撒拉",   u"毛南",   u"仡佬",   u"锡伯",   u"阿昌",   u"普米",
    u"塔吉克", u"怒",     u"乌孜别克", u"俄罗斯", u"鄂温克", u"德昂", u"保安",   u"裕固",
    u"京",     u"塔塔尔", u"独龙",   u"鄂伦春", u"赫哲",   u"门巴",   u"珞巴",   u"基诺",
};

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

const char16_t* sexName(const std::u16string& code) {
    if (code == u"0") return u"未知的性别";
    if (code == u"1") return u"男";
    if (code == u"2") return u"女";
    if (code == u"9") return u"未说明的性别";
    return nullptr;
}

const char16_t* nationName(const std::u16string& code) {
    // Two digits are required before any arithmetic, so "1" and "1 " are refused, not read as 01.
    if (code.size() != 2 || !isDigit(code[0]) || !isDigit(code[1]))
        return nullptr;
    const int n = (code[0] - u'0') * 10 + (code[1] - u'0');
    // Codes start at 1 and the array at 0: "56" gives 56 and reads entry 55, the last.
    if (n >= 1 && n <= 56)
        return kGroups[n - 1];
    if (n == 97)
        return u"其他";
    if (n == 98)
        return u"外国血统中国籍人士";
    return nullptr;
}

}  // namespace cardtext
