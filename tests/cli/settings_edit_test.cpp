// settings_edit_test.cpp - changes to settings.ini that keep every other
// line, and the checks of the settings command's items.
#include <gtest/gtest.h>

#include <string>

#include "settings_edit.h"

namespace {

using namespace idcard;

struct EditCase {
    const char* what;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    bool ifMissing;
    const char* after;
};

TEST(SetIniValue, ChangesOneKeyAndKeepsTheRest) {
    const EditCase cases[] = {
        {"empty file", "", "serve", "port", "17601", false, "[serve]\r\nport=17601\r\n"},
        {"key replaced, comment and other keys kept",
         "; mine\r\n[serve]\r\nport = 17600\r\nallow_origins=https://a.example\r\n", "serve", "port", "17605", false,
         "; mine\r\n[serve]\r\nport=17605\r\nallow_origins=https://a.example\r\n"},
        {"names without regard to case", "[Serve]\r\nPORT=1\r\n", "serve", "port", "2", false, "[Serve]\r\nport=2\r\n"},
        {"key added after the section's last key", "[serve]\r\nport=1\r\n\r\n[desk]\r\nservice=a\r\n", "serve",
         "logon_start", "0", false, "[serve]\r\nport=1\r\nlogon_start=0\r\n\r\n[desk]\r\nservice=a\r\n"},
        {"section added at the end", "[serve]\nport=1\n", "desk", "service", "C:\\p\\x64\\idcard.exe", false,
         "[serve]\nport=1\n[desk]\nservice=C:\\p\\x64\\idcard.exe\n"},
        {"last line without its end", "[serve]\nport=1", "serve", "logon_start", "1", false,
         "[serve]\nport=1\nlogon_start=1\n"},
        {"the same key in another section untouched", "[desk]\nport=9\n[serve]\n", "serve", "port", "3", false,
         "[desk]\nport=9\n[serve]\nport=3\n"},
        {"commented key is no key", "[serve]\n;port=9\n", "serve", "port", "3", false, "[serve]\nport=3\n;port=9\n"},
        {"if missing: kept", "[serve]\r\nport=17609\r\n", "serve", "port", "17600", true, "[serve]\r\nport=17609\r\n"},
        {"if missing: added", "[serve]\r\nport=17609\r\n", "serve", "logon_start", "1", true,
         "[serve]\r\nport=17609\r\nlogon_start=1\r\n"},
        {"UTF-8 path and other lines byte for byte", "[desk]\nservice=C:\\Users\\张三\\a.exe\nnote=日志\n", "desk",
         "service", "C:\\Users\\李四\\b.exe", false, "[desk]\nservice=C:\\Users\\李四\\b.exe\nnote=日志\n"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(setIniValue(c.before, c.section, c.key, c.value, c.ifMissing), c.after);
    }
}

TEST(IniValue, FirstKeyOfTheSection) {
    const std::string text = "[desk]\nport=1\n[serve]\n port = 17602 \nport=9\n";
    std::string value;
    ASSERT_TRUE(iniValue(text, "SERVE", "port", &value));
    EXPECT_EQ(value, "17602");
    EXPECT_FALSE(iniValue(text, "serve", "allow_origins", &value));
}

struct ItemCase {
    const char* text;
    bool ok;
    const char* valueOrError;  // the normal value when ok, else a part of the error
};

TEST(ParseSettingItem, KnownKeysAndTheirValues) {
    const ItemCase cases[] = {
        {"serve.port=17600", true, "17600"},
        {"serve.port=65535", true, "65535"},
        {"serve.port=0", false, "from 1 to 65535"},
        {"serve.port=65536", false, "from 1 to 65535"},
        {"serve.port=17600x", false, "from 1 to 65535"},
        {"serve.port=", false, "from 1 to 65535"},
        {"serve.logon_start=0", true, "0"},
        {"serve.logon_start=yes", false, "1 (start at log-on) or 0"},
        {"serve.allow_origins=", true, ""},
        {"serve.allow_origins=HTTPS://His.Example.org:443  http://localhost:8080 https://his.example.org", true,
         "https://his.example.org http://localhost:8080"},
        {"serve.allow_origins=https://a.example,https://b.example", true, "https://a.example https://b.example"},
        {"serve.allow_origins=*", false, "'*' would let every web page"},
        {"serve.allow_origins=https://a.example *", false, "'*'"},
        {"serve.allow_origins=his.example.org", false, "'his.example.org' is not an origin"},
        {"serve.allow_origins=https://a.example/path", false, "is not an origin"},
        {"desk.service=C:\\Users\\张三\\AppData\\Local\\Programs\\recogn\\x64\\idcard.exe", true,
         "C:\\Users\\张三\\AppData\\Local\\Programs\\recogn\\x64\\idcard.exe"},
        {"desk.service=", false, "full path"},
        {"serve.colour=red", false, "unknown setting 'serve.colour'"},
        {"port=1", false, "not SECTION.KEY=VALUE"},
        {"serve.port", false, "not SECTION.KEY=VALUE"},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.text);
        SettingItem item;
        std::string error;
        EXPECT_EQ(parseSettingItem(c.text, &item, &error), c.ok) << error;
        if (c.ok) EXPECT_EQ(item.value, c.valueOrError);
        else EXPECT_NE(error.find(c.valueOrError), std::string::npos) << error;
    }
}

}  // namespace
