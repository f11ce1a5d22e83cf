// code_tables_test.cpp - the code tables against their standards, code by
// code: the ethnic groups of GB 3304 (01 to 56, 97, 98) and the sexes of
// GB/T 2261.1 (0, 1, 2, 9); every other code has no name.
#include <gtest/gtest.h>

#include <string>

#include "code_tables.h"

using namespace cardtext;

namespace {

std::u16string name(const char16_t* text) { return text ? std::u16string(text) : u"(none)"; }

}  // namespace

TEST(NationTable, EveryCodeOfGb3304HasItsGroupsName) {
    // GB 3304, in its own order: the code and the group's name without 族.
    const struct {
        const char16_t* code;
        const char16_t* group;
    } gb3304[] = {
        {u"01", u"汉"},       {u"02", u"蒙古"},
        {u"03", u"回"},       {u"04", u"藏"},
        {u"05", u"维吾尔"},   {u"06", u"苗"},
        {u"07", u"彝"},       {u"08", u"壮"},
        {u"09", u"布依"},     {u"10", u"朝鲜"},
        {u"11", u"满"},       {u"12", u"侗"},
        {u"13", u"瑶"},       {u"14", u"白"},
        {u"15", u"土家"},     {u"16", u"哈尼"},
        {u"17", u"哈萨克"},   {u"18", u"傣"},
        {u"19", u"黎"},       {u"20", u"傈僳"},
        {u"21", u"佤"},       {u"22", u"畲"},
        {u"23", u"高山"},     {u"24", u"拉祜"},
        {u"25", u"水"},       {u"26", u"东乡"},
        {u"27", u"纳西"},     {u"28", u"景颇"},
        {u"29", u"柯尔克孜"}, {u"30", u"土"},
        {u"31", u"达斡尔"},   {u"32", u"仫佬"},
        {u"33", u"羌"},       {u"34", u"布朗"},
        {u"35", u"撒拉"},     {u"36", u"毛南"},
        {u"37", u"仡佬"},     {u"38", u"锡伯"},
        {u"39", u"阿昌"},     {u"40", u"普米"},
        {u"41", u"塔吉克"},   {u"42", u"怒"},
        {u"43", u"乌孜别克"}, {u"44", u"俄罗斯"},
        {u"45", u"鄂温克"},   {u"46", u"德昂"},
        {u"47", u"保安"},     {u"48", u"裕固"},
        {u"49", u"京"},       {u"50", u"塔塔尔"},
        {u"51", u"独龙"},     {u"52", u"鄂伦春"},
        {u"53", u"赫哲"},     {u"54", u"门巴"},
        {u"55", u"珞巴"},     {u"56", u"基诺"},
        {u"97", u"其他"},     {u"98", u"外国血统中国籍人士"},
    };
    for (const auto& entry : gb3304)
        EXPECT_EQ(name(nationName(entry.code)), entry.group) << std::string(entry.code, entry.code + 2);
}

TEST(NationTable, NoOtherCodeHasAName) {
    for (int n = 0; n <= 99; ++n) {
        if ((n >= 1 && n <= 56) || n == 97 || n == 98) continue;
        const std::u16string code = {char16_t(u'0' + n / 10), char16_t(u'0' + n % 10)};
        EXPECT_EQ(nationName(code), nullptr) << n;
    }
    for (const char16_t* code : {u"", u"1", u"001", u"1 ", u" 1", u"a1", u"０１"})
        EXPECT_EQ(nationName(code), nullptr) << std::u16string(code).size();
}

TEST(SexTable, TheCodesOfGbT2261) {
    // GB/T 2261.1: 0 未知的性别, 1 男性, 2 女性, 9 未说明的性别. The record
    // names 1 and 2 as the card prints them, 男 and 女.
    const struct {
        const char16_t* code;
        const char16_t* sex;
    } gbt2261[] = {{u"0", u"未知的性别"}, {u"1", u"男"}, {u"2", u"女"}, {u"9", u"未说明的性别"}};
    for (const auto& entry : gbt2261) EXPECT_EQ(name(sexName(entry.code)), entry.sex);
    for (const char16_t* code : {u"3", u"4", u"5", u"6", u"7", u"8", u"", u"01", u"1 ", u"M", u"F"})
        EXPECT_EQ(sexName(code), nullptr);
}
