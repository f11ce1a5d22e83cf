// cli_format_test.cpp - the pure parts of idcard.exe: argument rules, date
// joining, JSON strings, card entries from fields and joined records, output
// formats and BMP bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "args.h"
#include "bmp_file.h"
#include "whole_card_view.h"
#include "card_view.h"
#include "exit_codes.h"
#include "format.h"
#include "reader_view.h"

namespace idcard {
namespace {

// Fixture data: a resident card's 15 fields and a foreign card's 18, in UTF-8.
std::vector<std::string> residentFields() {
    // By index: 0 name, 1 sex, 2 nation, 3-5 birth, 6 address, 7 number, 8 authority, 9-11 valid
    // from, 12-14 valid to. The tests overwrite fields 0, 6 and 12-14 by position, so a field
    // added or moved here shifts what they change.
    return {"张三", "男", "汉", "1990", "01", "02", "北京市东城区景山前街4号", "110101199001021234",
            "北京市公安局东城分局", "2015", "03", "04", "2035", "03", "04"};
}

std::vector<std::string> foreignFields() {
    // The notes at the line ends count fields from 1, the indexes from 0. The last index written
    // is 17, so kForeignFieldCount must be at least 18: operator[] does not check.
    std::vector<std::string> f(kForeignFieldCount);
    f[0] = "ZHANG";          // 1 English name part 1
    f[1] = "SAN";            // 2 part 2
    f[2] = "男";             // 3 sex
    f[3] = "USA310085010";   // 4 card number
    f[4] = "USA";            // 5 nationality
    f[5] = "张三";           // 6 Chinese name
    f[6] = "2020";  f[7] = "05";  f[8] = "06";   // 7-9 valid from
    f[9] = "2030";  f[10] = "05"; f[11] = "06";  // 10-12 valid to
    f[12] = "1985"; f[13] = "07"; f[14] = "08";  // 13-15 birth
    f[15] = "01";            // 16 card version
    f[16] = "1100";          // 17 authority code
    f[17] = "I";             // 18 card type
    return f;
}

// Returns the value of the first entry with this key. An absent key is recorded as a test failure
// as well as giving "", so a test that expects "" still tells an empty entry from a missing one.
std::string valueOf(const CardView& view, const std::string& key) {
    for (const CardEntry& e : view.entries)
        if (e.key == key) return e.value;
    // ADD_FAILURE does not return, so it can be used in a function with a result; the ASSERT
    // macros need one that returns void.
    ADD_FAILURE() << "no entry " << key;
    return std::string();
}

// ---------------------------------------------------------------- arguments

struct ArgCase {
    std::vector<std::string> args;
    bool ok;
    // Compared only when ok is true. Command::None in the refused rows is a filler that no check
    // reads.
    Command command;
    // A part of the message, not the whole of it: "--count" matches whatever error mentions that
    // option.
    const char* errorPart;  // expected in the error when !ok
};

TEST(ParseArguments, AcceptsAndRefusesByRule) {
    // To add a rule, add a row: the arguments as the program gets them, without its own name, then
    // the expected result. A refused row is judged by its error text, so that text should be
    // specific enough to show which rule refused it.
    const ArgCase cases[] = {
        {{"read"}, true, Command::Read, ""},
        {{"watch"}, true, Command::Watch, ""},
        {{"help"}, true, Command::Help, ""},
        {{"read", "--bogus", "--help"}, true, Command::Help, ""},  // help wins over bad arguments
        {{"-h"}, true, Command::Help, ""},
        {{"--json", "read"}, true, Command::Read, ""},  // options before the command
        {{}, false, Command::None, "no command"},
        {{"--json"}, false, Command::None, "no command"},
        {{"scan"}, false, Command::None, "unknown command 'scan'"},
        {{"read", "watch"}, false, Command::None, "unexpected argument 'watch'"},
        {{"read", "--colour"}, false, Command::None, "unknown option '--colour'"},
        {{"read", "-j"}, false, Command::None, "unknown option '-j'"},
        {{"read", "--photo"}, false, Command::None, "--photo needs a value"},
        {{"read", "--photo="}, false, Command::None, "--photo needs a value"},
        {{"read", "--photo", "a.bmp", "--photo", "b.bmp"}, false, Command::None, "given twice"},
        {{"read", "--json", "--json"}, false, Command::None, "given twice"},
        {{"read", "--json=yes"}, false, Command::None, "takes no value"},
        {{"watch", "--photo", "a.bmp"}, false, Command::None, "belongs to the read command"},
        {{"read", "--count", "2"}, false, Command::None, "belongs to the watch command"},
        {{"watch", "--count", "0"}, false, Command::None, "--count"},
        {{"watch", "--count", "-3"}, false, Command::None, "--count"},
        {{"watch", "--count", "3x"}, false, Command::None, "--count"},
        {{"watch", "--count", "1000001"}, false, Command::None, "--count"},
        {{"watch", "--count", "99999999999"}, false, Command::None, "--count"},
        {{"watch", "--card"}, false, Command::None, "--card needs a value"},
        {{"vendor-check", "C:\\maker"}, true, Command::VendorCheck, ""},
        {{"vendor-check"}, false, Command::None, "takes one folder"},
        {{"vendor-check", "a", "b"}, false, Command::None, "takes one folder"},
        {{"settings", "serve.port=1", "--if-missing", "desk.service=x"}, true, Command::Settings, ""},
        {{"settings", "--check", "serve.port=1"}, true, Command::Settings, ""},
        {{"settings"}, false, Command::None, "takes SECTION.KEY=VALUE"},
        {{"read", "--if-missing"}, false, Command::None, "belong to the settings command"},
        {{"stop", "--folder", "C:\\p\\recogn"}, true, Command::Stop, ""},
        {{"stop"}, true, Command::Stop, ""},
        {{"stop", "extra"}, false, Command::None, "unexpected argument 'extra'"},
        {{"serve", "--folder=x"}, false, Command::None, "belongs to the stop command"},
    };
    for (const ArgCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        // Adds the row's arguments to each failure message below, for instance "read --count 2 ",
        // since every row fails at the same source lines.
        SCOPED_TRACE(shown);
        const ParseResult r = parseArguments(c.args);
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(r.ok, c.ok) << r.error;
        if (c.ok) EXPECT_EQ(r.options.command, c.command);
        else EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    }
}

TEST(ParseArguments, TakesValuesInBothForms) {
    // One call mixes both forms: --photo takes the next argument, --card the text after "=". The
    // arguments arrive already split, so the space in "cards/a b.ini" belongs to the value.
    ParseResult r = parseArguments({"read", "--photo", "照片.bmp", "--card=cards/a b.ini", "--json"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.photoPath, "照片.bmp");
    EXPECT_EQ(r.options.cardFile, "cards/a b.ini");
    EXPECT_TRUE(r.options.json);

    // The largest count accepted; the table above has 1000001 refused, so the limit itself is
    // allowed.
    r = parseArguments({"watch", "--count=1000000"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.count, 1000000);
    EXPECT_FALSE(r.options.json);

    // A value that looks like an option is still the value of --photo.
    r = parseArguments({"read", "--photo", "--json"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.photoPath, "--json");
    // Shows that "--json" was used up as the value and not read a second time as an option.
    EXPECT_FALSE(r.options.json);
}

TEST(ParseArguments, DefaultsWhenNotGiven) {
    const ParseResult r = parseArguments({"read"});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.options.photoPath, "photo.bmp");
    EXPECT_TRUE(r.options.cardFile.empty());
    // 0 can stand for "no count given" because nobody can ask for it: the table above has --count
    // 0 refused.
    EXPECT_EQ(r.options.count, 0);
}

TEST(UsageText, DocumentsEveryExitCode) {
    const std::string usage = usageText();
    // The line break and two spaces before the number, and the spaces after it, tie the match to
    // the start of a line in the list. Code 1 looks for "\n  1  ", which a line starting with "
    // 10" does not satisfy, nor does a 1 within a sentence.
    for (int code : {kExitOk, kExitFailure, kExitBadArgument, kExitLibraryMissing, kExitNoReader, kExitNoCard,
                     kExitPhotoFailed, kExitRecognMissing, kExitHostLibraryMissing, kExitBadCardFile})
        EXPECT_NE(usage.find("\n  " + std::to_string(code) + "  "), std::string::npos) << code;
    // One space after the number is enough to mark its end, so these lines may have a narrower gap
    // before their text than the ones above.
    for (int code : {kExitPortInUse, kExitVendorBitness, kExitVendorUnusable})
        EXPECT_NE(usage.find("\n  " + std::to_string(code) + " "), std::string::npos) << code;
    for (const char* word : {"read", "watch", "--json", "--photo", "--count", "--card"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

// ---------------------------------------------------------------- dates

// Field by field, dates follow the library's whole-card record: complete
// dates as YYYY-MM-DD, anything else as the text it was cut from.
TEST(CardViewDates, AsTheWholeCardRecordGivesThem) {
    // Year, month and day as the card's separate fields, then the one text expected from them. In
    // the rows that are not a date the parts are simply put together: "199", "01", "02" gives
    // "1990102", and "长期" with two empty parts stays "长期".
    struct Case { const char *y, *m, *d, *expected; };
    const Case cases[] = {
        {"1990", "01", "02", "1990-01-02"},
        {"长期", "", "", "长期"},          // resident card valid for life
        {"", "", "", ""},
        {"2035", "", "", "2035"},
        {"199", "01", "02", "1990102"},   // short year: not a date
        {"1990", "1", "2", "199012"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> fields = residentFields();
        // Fields 12 to 14 are the year, month and day of valid_to. The rest of the card stays
        // valid, so only this entry varies.
        fields[12] = c.y, fields[13] = c.m, fields[14] = c.d;
        EXPECT_EQ(valueOf(residentView(fields), "valid_to"), c.expected) << c.y << "|" << c.m << "|" << c.d;
    }
}

// ---------------------------------------------------------------- JSON

TEST(ReaderView, IndexTwentyNineToTheWatchLines) {
    // Each record is parsed once and then printed in both forms. In the rows with valid false,
    // text and json are not looked at; those rows cover an empty record, a missing or mistyped
    // "present", an array and a record cut short.
    const struct {
        const char* record;
        bool valid;
        const char* text;
        const char* json;
    } cases[] = {
        {R"({"connection":"usb","port":null,"present":false})", true, "reader lost (usb)\n",
         "{\"event\":\"reader_lost\",\"connection\":\"usb\",\"port\":null}\n"},
        {R"({"connection":"com","port":"COM5","present":true})", true, "reader found again (com COM5)\n",
         "{\"event\":\"reader_found\",\"connection\":\"com\",\"port\":\"COM5\"}\n"},
        {R"({"connection":null,"port":null,"present":false})", true, "reader lost (no connection)\n",
         "{\"event\":\"reader_lost\",\"connection\":null,\"port\":null}\n"},
        {"", false, "", ""},
        {R"({"connection":"usb","port":null})", false, "", ""},
        {R"({"connection":"usb","present":"yes"})", false, "", ""},
        {"[true]", false, "", ""},
        {R"({"connection":"usb","present":tr)", false, "", ""},
    };
    for (const auto& c : cases) {
        ReaderView state;
        // A marker: if the parser wrote to the view before refusing the record, the check below
        // would find it changed.
        state.connection = "unchanged";
        // ASSERT, because the lines after it depend on the outcome: formatting a view that was
        // never filled would only add misleading failures.
        ASSERT_EQ(readerViewFromJson(c.record, &state), c.valid) << c.record;
        if (!c.valid) {
            EXPECT_EQ(state.connection, "unchanged") << c.record;
            continue;
        }
        // The second argument picks the form, false for the text line and true for the JSON line.
        EXPECT_EQ(formatReaderLine(state, false), c.text) << c.record;
        EXPECT_EQ(formatReaderLine(state, true), c.json) << c.record;
    }
}

// Whatever a value holds, --json prints valid JSON in valid UTF-8 that
// gives the value back (bytes that are not UTF-8 as U+FFFD).
TEST(FormatJson, EscapesAndValidates) {
    // std::string and not const char*, because one row holds a zero byte and needs its length
    // given: \x01, \x1f, space, a, \0, b make 6. The space there also ends the escape; without it
    // the "a" would be read as a third hex digit.
    struct Case { std::string in, value; };
    const Case cases[] = {
        {"", ""},
        {"a\"b\\c/", "a\"b\\c/"},
        {"\n\r\t\b\f", "\n\r\t\b\f"},
        {std::string("\x01\x1f a\0b", 6), std::string("\x01\x1f a\0b", 6)},
        {"张三", "张三"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // 4-byte sequence
        {"\xD5\xC5", "\xEF\xBF\xBD\xEF\xBF\xBD"},    // GBK bytes that were never converted
        {"a\xE5\xBC", "a\xEF\xBF\xBD"},                // truncated sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},    // overlong slash
    };
    for (const Case& c : cases) {
        std::vector<std::string> fields = residentFields();
        fields[0] = c.in;
        const CardView view = residentView(fields);
        // The same value goes through both printers, since each must escape it. The null pointer
        // means no photo.
        for (const std::string& json : {formatWatchJson(view), formatReadJson(view, nullptr)}) {
            // The last argument turns exceptions off: text that is not JSON comes back as a
            // discarded value, so the ASSERT can show it instead of the test ending in an
            // exception.
            const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
            ASSERT_FALSE(parsed.is_discarded()) << json;
            EXPECT_EQ(parsed.at("name").get<std::string>(), c.value) << json;
        }
        const std::string line = formatWatchJson(view);
        // The first line break is also the last character, so there is exactly one. A raw line
        // break from the value would be found earlier.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        // The length 5 keeps the zero byte in the set of characters searched for. "\n" is left out
        // of the set because the line ends with one.
        EXPECT_EQ(line.find_first_of(std::string("\x01\x1f\r\t\0", 5)), std::string::npos) << "control bytes escaped";
    }
}

// ---------------------------------------------------------------- card views

TEST(CardView, ResidentEntriesFromFields) {
    // The 15 fields become 9 entries, as each of the three dates joins three fields: 3, 4 and 5
    // ("1990", "01", "02") give birth_date 1990-01-02.
    const CardView view = residentView(residentFields());
    EXPECT_EQ(view.kind, CardKind::Resident);
    EXPECT_EQ(valueOf(view, "name"), "张三");
    EXPECT_EQ(valueOf(view, "sex"), "男");
    EXPECT_EQ(valueOf(view, "nation"), "汉");
    EXPECT_EQ(valueOf(view, "birth_date"), "1990-01-02");
    EXPECT_EQ(valueOf(view, "address"), "北京市东城区景山前街4号");
    EXPECT_EQ(valueOf(view, "id_number"), "110101199001021234");
    EXPECT_EQ(valueOf(view, "issuing_authority"), "北京市公安局东城分局");
    EXPECT_EQ(valueOf(view, "valid_from"), "2015-03-04");
    EXPECT_EQ(valueOf(view, "valid_to"), "2035-03-04");
}

TEST(CardView, ForeignEntriesFromFields) {
    // Entries are looked up by key, so this test does not fix their order.
    const CardView view = foreignView(foreignFields());
    EXPECT_EQ(view.kind, CardKind::Foreign);
    EXPECT_EQ(valueOf(view, "english_name_part1"), "ZHANG");
    EXPECT_EQ(valueOf(view, "english_name_part2"), "SAN");
    EXPECT_EQ(valueOf(view, "chinese_name"), "张三");
    EXPECT_EQ(valueOf(view, "sex"), "男");
    EXPECT_EQ(valueOf(view, "nationality"), "USA");
    // From fields 12 to 14, which come after both validity dates in the field list; mixing up the
    // date groups would show here.
    EXPECT_EQ(valueOf(view, "birth_date"), "1985-07-08");
    EXPECT_EQ(valueOf(view, "card_number"), "USA310085010");
    EXPECT_EQ(valueOf(view, "issuing_authority_code"), "1100");
    EXPECT_EQ(valueOf(view, "valid_from"), "2020-05-06");
    EXPECT_EQ(valueOf(view, "valid_to"), "2030-05-06");
    EXPECT_EQ(valueOf(view, "card_version"), "01");
    EXPECT_EQ(valueOf(view, "card_type"), "I");
}

TEST(CardView, ShortFieldListCountsAsEmpty) {
    const CardView view = residentView({"张三", "男"});
    EXPECT_EQ(valueOf(view, "name"), "张三");
    // Passes only if the entry is there with an empty value, since valueOf records a failure for
    // an absent key. A short list must not drop entries.
    EXPECT_EQ(valueOf(view, "valid_to"), "");
}

// The whole-card record (index 27) gives the same entries as the fields, in
// the record's order, plus what only it carries (the English name as printed).
TEST(ViewFromCardJson, ResidentAndForeignRecords) {
    // Used again for every record below, so the entry counts also show that a successful call
    // replaces the old entries and does not add to them.
    CardView view;
    ASSERT_TRUE(viewFromCardJson(
        "{\"kind\":\"resident\",\"name\":\"张三\",\"sex\":\"男\",\"nation\":\"汉\",\"birth_date\":\"1990-01-02\","
        "\"address\":\"\",\"id_number\":\"110101199001021234\",\"issuing_authority\":\"北京市公安局东城分局\","
        "\"valid_from\":\"2015-03-04\",\"valid_to\":\"长期\"}",
        &view));
    EXPECT_EQ(view.kind, CardKind::Resident);
    const CardView fromFields = residentView(residentFields());
    // ASSERT, because the loop indexes both lists and would run past the end of the shorter one.
    ASSERT_EQ(view.entries.size(), fromFields.entries.size());
    // Only keys and labels are compared. The values differ on purpose: the record has an empty
    // address and "长期", the fixture a full address and a date.
    for (size_t i = 0; i < view.entries.size(); ++i) {
        EXPECT_EQ(view.entries[i].key, fromFields.entries[i].key);
        EXPECT_EQ(view.entries[i].label, fromFields.entries[i].label);
    }
    EXPECT_EQ(valueOf(view, "valid_to"), "长期");

    ASSERT_TRUE(viewFromCardJson(
        "{\"kind\":\"foreign\",\"english_name\":\"SMITH, JOHN\",\"english_name_part1\":\"SMITH\","
        "\"chinese_name\":\"\u4dae\u7ff0\",\"renewal_count\":\"1\"}",
        &view));
    EXPECT_EQ(view.kind, CardKind::Foreign);
    // Four entries from five members: "kind" sets view.kind and is not an entry.
    ASSERT_EQ(view.entries.size(), 4u);
    EXPECT_EQ(view.entries[0].key, "english_name");
    EXPECT_EQ(view.entries[0].label, "English name");
    EXPECT_EQ(view.entries[0].value, "SMITH, JOHN");
    // Positions follow the record. Sorted by key, chinese_name would come first instead of third.
    EXPECT_EQ(view.entries[2].label, "Chinese name");
    EXPECT_EQ(view.entries[2].value, "\xe4\xb6\xae\xe7\xbf\xb0");  // U+4DAE (outside GBK) kept
    EXPECT_EQ(view.entries[3].label, "Renewal count");

    // Every kind the library names; a key without a known label is its own.
    const struct {
        const char* kind;
        CardKind expected;
    } kinds[] = {{"permit", CardKind::Permit}, {"foreign2023", CardKind::Foreign2023}};
    for (const auto& k : kinds) {
        ASSERT_TRUE(viewFromCardJson(std::string("{\"kind\":\"") + k.kind + "\",\"new_key\":\"v\"}", &view));
        EXPECT_EQ(view.kind, k.expected);
        ASSERT_EQ(view.entries.size(), 1u);
        EXPECT_EQ(view.entries[0].label, "new_key");
    }
}

// Anything but a record of a known kind is refused, so the caller falls back
// to the fields; the view is left alone.
TEST(ViewFromCardJson, RefusesWhatIsNotACardRecord) {
    const char* refused[] = {
        "",
        "-1",
        "not json",
        "[\"resident\"]",
        "{\"name\":\"张三\"}",                          // no kind
        "{\"kind\":1}",
        "{\"kind\":\"passport\",\"name\":\"x\"}",       // a kind this program does not show
        "{\"kind\":\"resident\",\"name\":null}",         // every value a string
        "{\"kind\":\"resident\",\"name\":\"\xD5\xC5\"}", // GBK bytes, not UTF-8
        "{\"kind\":\"resident\",\"name\":\"x\"",           // cut short
    };
    for (const char* json : refused) {
        // Filled afresh for each row; the name still being there after the refusal shows the view
        // was not touched.
        CardView view = residentView(residentFields());
        EXPECT_FALSE(viewFromCardJson(json, &view)) << json;
        EXPECT_EQ(valueOf(view, "name"), "张三") << json;
    }
}

// Index 28: the record with "photo" (a data URL or null) gives the same view
// as the record alone, and the URL; a "photo" of another type, or none, is
// not this record.
TEST(ViewFromCardPhotoJson, TheRecordAndItsPhoto) {
    // Left without its closing brace, so that each case below can add its own ending.
    const std::string record = "{\"kind\":\"permit\",\"name\":\"陈䶮\",\"pass_number\":\"H60218473\"";
    CardView alone, view;
    ASSERT_TRUE(viewFromCardJson(record + "}", &alone));
    std::string url = "unchanged";
    ASSERT_TRUE(viewFromCardPhotoJson(record + ",\"photo\":\"data:image/png;base64,AAAA\"}", &view, &url));
    EXPECT_EQ(url, "data:image/png;base64,AAAA");
    EXPECT_EQ(view.kind, CardKind::Permit);
    // Equal sizes show that "photo" goes to the URL only and does not become an entry of the view.
    ASSERT_EQ(view.entries.size(), alone.entries.size());
    for (size_t i = 0; i < view.entries.size(); ++i) EXPECT_EQ(view.entries[i].value, alone.entries[i].value);

    ASSERT_TRUE(viewFromCardPhotoJson(record + ",\"photo\":null}", &view, &url));
    // The variable still held the data URL of the call before, so this shows that a null photo
    // clears it.
    EXPECT_EQ(url, "");
    EXPECT_EQ(valueOf(view, "name"), "陈䶮");

    for (const std::string& json : {record + "}", record + ",\"photo\":1}", record + ",\"photo\":{}}",
                                    std::string("{\"kind\":\"nobody\",\"photo\":null}"), std::string("[]")}) {
        // Set back for each row, so the check below catches a URL written before the record was
        // refused. The fourth row has a valid photo, null, but an unknown kind, which must not let
        // the photo through alone.
        url = "unchanged";
        EXPECT_FALSE(viewFromCardPhotoJson(json, &view, &url)) << json;
        EXPECT_EQ(url, "unchanged") << json;
    }
}

// ---------------------------------------------------------------- output

TEST(Format, ReadTextHasKindEveryLabelAndPhoto) {
    const std::string text = formatReadText(residentView(residentFields()), "photo.bmp");
    EXPECT_EQ(text.find("Card:"), 0u);
    // The label and its colon are padded to 24 characters so the values line up: "Valid to:" is 9
    // characters and 15 spaces follow. A change of that width breaks these texts.
    for (const char* line : {"resident identity card\n", "Name:                   张三\n",
                             "Birth date:             1990-01-02\n", "Valid to:               2035-03-04\n",
                             "Photo:                  photo.bmp\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(Format, ReadJsonIsOneObjectWithStableKeys) {
    // The string holds single backslashes. JSON doubles each one, and the C++ literal in the check
    // below doubles them again, hence four in a row there.
    const std::string photo = "C:\\out\\照片.bmp";
    const std::string json = formatReadJson(foreignView(foreignFields()), &photo);
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.substr(json.size() - 2), "}\n");
    // The read output has a space after the colon, the watch line has none; the searches in the
    // two tests differ for that reason.
    EXPECT_NE(json.find("\"kind\": \"foreign\""), std::string::npos);
    EXPECT_NE(json.find("\"chinese_name\": \"张三\""), std::string::npos);
    EXPECT_NE(json.find("\"photo\": \"C:\\\\out\\\\照片.bmp\""), std::string::npos);
    EXPECT_LT(json.find("\"kind\""), json.find("\"english_name_part1\""));

    const std::string noPhoto = formatReadJson(residentView(residentFields()), nullptr);
    // Without a photo the key stays, with null, so a program reading the output can rely on it
    // being there.
    EXPECT_NE(noPhoto.find("\"photo\": null"), std::string::npos);
}

TEST(Format, WatchLinesAreSingleLines) {
    std::vector<std::string> fields = residentFields();
    // Field 6 is the address.
    fields[6] = "含\"引号\"\n换行";  // a quote and a newline must not break the line
    const CardView view = residentView(fields);

    const std::string json = formatWatchJson(view);
    EXPECT_EQ(json.find('\n'), json.size() - 1);
    EXPECT_EQ(json.find("{\"kind\":\"resident\",\"name\":\"张三\""), 0u);
    // Here the quote and the line break are escaped as two characters each, so the value can be
    // got back from the line.
    EXPECT_NE(json.find("\"address\":\"含\\\"引号\\\"\\n换行\""), std::string::npos);

    const std::string text = formatWatchText(3, view);
    // The first argument of formatWatchText is the number printed after "card".
    EXPECT_EQ(text.find("card 3: resident identity card; name=张三; sex=男;"), 0u);
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    // The text form does not escape: the line break becomes a space and the quotes stay as they
    // are.
    EXPECT_NE(text.find("address=含\"引号\" 换行;"), std::string::npos);

    // Each of the two control characters becomes a space of its own, so two spaces are expected
    // between the characters of the name.
    fields[0] = "张\r\n三";
    const std::string read = formatReadText(residentView(fields), "photo.bmp");
    EXPECT_NE(read.find("张  三\n"), std::string::npos) << "one line per entry in the read output too";
    EXPECT_EQ(read.find("张\r"), std::string::npos);

    // A whole-card record's own keys become keys and labels: theirs too.
    CardView record;
    // The escape in the JSON text parses to a real line break within the key. The key has no known
    // label and so serves as its own label, which brings the break into both text outputs unless
    // they replace it.
    ASSERT_TRUE(viewFromCardJson("{\"kind\":\"permit\",\"na\\nme\":\"x\"}", &record));
    const std::string line = formatWatchText(1, record);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_NE(line.find("; na me=x"), std::string::npos) << line;
    const std::string entries = formatReadText(record, "photo.bmp");
    EXPECT_NE(entries.find("na me:"), std::string::npos) << entries;
    EXPECT_EQ(entries.find("na\n"), std::string::npos) << entries;
}

// ---------------------------------------------------------------- BMP

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // Lowest byte first: 38862, the file size of a 102 x 126 photo, is stored as CE 97 00 00. The
    // top byte is cast before the shift because a value of 128 or more, moved 24 bits as a signed
    // int, would reach the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(BmpFile, HeadersDescribeThePixels) {
    // A row is 3 bytes per pixel, rounded up to a multiple of 4: 102 pixels are 306 bytes and take
    // 308, while 4 pixels are exactly 12 and need no padding.
    struct Case { int width, height; size_t stride; };
    const Case cases[] = {{1, 1, 4}, {2, 3, 8}, {4, 2, 12}, {102, 126, 308}};  // 102 x 126: a card photo
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(bmpStride(c.width), c.stride);
        std::vector<uint8_t> pixels(c.stride * static_cast<size_t>(c.height));
        // The pattern repeats only after 256 bytes, so bytes shifted or swapped by a small
        // distance do not compare equal by chance.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
        const std::vector<uint8_t> file = makeBmpFile(c.width, c.height, pixels);
        // 54 is the 14-byte file header and the 40-byte info header. ASSERT, because the checks
        // below read at fixed offsets.
        ASSERT_EQ(file.size(), 54 + pixels.size());
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(le32(file, 2), file.size());
        EXPECT_EQ(le32(file, 10), 54u);     // pixel offset
        EXPECT_EQ(le32(file, 14), 40u);     // info header size
        EXPECT_EQ(le32(file, 18), static_cast<uint32_t>(c.width));
        // A positive height means, in a BMP, that the rows are stored from the bottom up.
        EXPECT_EQ(le32(file, 22), static_cast<uint32_t>(c.height));
        EXPECT_EQ(file[26] | (file[27] << 8), 1);   // planes
        EXPECT_EQ(file[28] | (file[29] << 8), 24);  // bits per pixel
        EXPECT_EQ(le32(file, 34), pixels.size());
        // The pixel bytes are copied as given, row padding included; the caller supplies them
        // already in the file's row order.
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), file.begin() + 54));
    }
}

TEST(BmpFile, RefusesBadSizes) {
    // 64 bytes is just enough for 5 x 4 pixels: 15 bytes a row, padded to 16, times 4. A fifth row
    // would need 80.
    const std::vector<uint8_t> pixels(64);
    EXPECT_TRUE(makeBmpFile(0, 1, pixels).empty());
    EXPECT_TRUE(makeBmpFile(1, 0, pixels).empty());
    EXPECT_TRUE(makeBmpFile(-2, 2, pixels).empty());
    EXPECT_TRUE(makeBmpFile(5, 5, pixels).empty());   // needs 16 x 5 bytes
    EXPECT_FALSE(makeBmpFile(5, 4, pixels).empty());  // exactly 16 x 4
    // The buffer has the right size for this one row, 49155 bytes padded to 49156, so it is the
    // width that gets refused and not a lack of pixels.
    EXPECT_TRUE(makeBmpFile(16385, 1, std::vector<uint8_t>(bmpStride(16385))).empty());
}

}  // namespace
}  // namespace idcard
