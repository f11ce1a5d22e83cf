// settings_file_test.cpp - settings.ini's text as the service, the desk
// program and the installer read and write it; the allowed origins put
// together from their sources; the choice of port and the port file's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serve/allowed_origins.h"
#include "serve/live_policy.h"
#include "serve/port_choice.h"
#include "serve/settings_file.h"

namespace idcard {
namespace serve {
namespace {

using Lines = std::vector<std::string>;

// The profile rules: what the system's profile functions would find.
TEST(SettingsFile, ValuesAreFoundAsTheSystemsProfileFunctionsFindThem) {
    // "port=" must be found with an empty value, while a bare "port" line must not be found at
    // all, so the return value tells an empty setting from a missing one.
    const struct {
        const char* text;
        const char* section;
        const char* key;
        bool found;
        // Read only in rows with found true; the "" in the other rows is a filler that the loop
        // never compares.
        const char* value;
    } cases[] = {
        {"[serve]\r\nport=17601\r\n", "serve", "port", true, "17601"},
        {"[serve]\nport=17601", "serve", "port", true, "17601"},                       // LF, no last line end
        {"\xEF\xBB\xBF[serve]\r\nport=1\r\n", "serve", "port", true, "1"},            // an editor's BOM
        {"\xEF\xBB\xBF\xEF\xBB\xBF[serve]\r\nport=1\r\n", "serve", "port", true, "1"},  // and another
        {"  [ Serve ]  \r\n  PORT  =  2  \r\n", "serve", "port", true, "2"},          // case, blanks
        {"[serve]\r\nallow_origins=\"https://a.b https://c.d\"\r\n", "serve", "allow_origins", true,
         "https://a.b https://c.d"},
        {"[serve]\r\nx='quoted'\r\n", "serve", "x", true, "quoted"},
        {"[serve]\r\nx=\"half\r\n", "serve", "x", true, "\"half"},
        {"[serve]\r\nport=1\r\nport=2\r\n", "serve", "port", true, "1"},              // the first line counts
        {"[serve]\r\n[other]\r\nport=3\r\n", "serve", "port", false, ""},             // another section's key
        {"[serve]\r\n;port=4\r\n#port=5\r\n", "serve", "port", false, ""},            // comments
        {"[serve]\r\nport\r\n", "serve", "port", false, ""},                          // no "="
        {"port=6\r\n[serve]\r\n", "serve", "port", false, ""},                        // before any section
        {"[serve]\r\nport=\r\n", "serve", "port", true, ""},
        {"[serve]\r\na=b=c\r\n", "serve", "a", true, "b=c"},
        {"", "serve", "port", false, ""},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so a value left by an earlier row cannot make a later one pass.
        std::string value;
        EXPECT_EQ(settingValue(c.text, c.section, c.key, &value), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The whole text is compared byte for byte, so a row fails on a changed line end, blank line,
// comment or order as well as on a wrong value. The replaced line is written in the caller's
// spelling without blanks: "Port = 1 " becomes "port=17605". The section's header line keeps its
// own spelling, so "[Serve]" stays "[Serve]".
TEST(SettingsFile, AChangeKeepsEveryOtherLine) {
    const struct {
        const char* what;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        // Two rules decide most of these texts. The first line's end is used throughout:
        // "[serve]\nport=1\r\n" comes out as "[serve]\nport=2\n", and a text with no line end at
        // all gets CR LF. A new key goes after the section's last entry and before the blank line
        // that follows it, so port=17605 lands right under logon_start=0 and the gap before [desk]
        // stays.
        const char* after;
    } cases[] = {
        {"a new file", "", "serve", "port", "17605", "[serve]\r\nport=17605\r\n"},
        {"a section added after a blank line", "[desk]\r\nservice=C:\\x\\idcard.exe\r\n", "serve", "port", "17605",
         "[desk]\r\nservice=C:\\x\\idcard.exe\r\n\r\n[serve]\r\nport=17605\r\n"},
        {"the key replaced, a comment and other keys kept", "; mine\r\n[serve]\r\nPort = 1 \r\nlogon_start=0\r\n",
         "serve", "port", "17605", "; mine\r\n[serve]\r\nport=17605\r\nlogon_start=0\r\n"},
        {"a key added after the section's last entry", "[serve]\r\nlogon_start=0\r\n\r\n[desk]\r\nx=1\r\n", "serve",
         "port", "17605", "[serve]\r\nlogon_start=0\r\nport=17605\r\n\r\n[desk]\r\nx=1\r\n"},
        {"section names without regard to case", "[Serve]\r\nPORT=1\r\n", "serve", "port", "2",
         "[Serve]\r\nport=2\r\n"},
        {"the same key in another section untouched", "[desk]\r\nport=9\r\n[serve]\r\n", "serve", "port", "3",
         "[desk]\r\nport=9\r\n[serve]\r\nport=3\r\n"},
        {"a commented key is no key", "[serve]\r\n;port=9\r\n", "serve", "port", "3",
         "[serve]\r\n;port=9\r\nport=3\r\n"},
        // The file's own line ends stay: an editor's LF file stays LF.
        {"LF kept", "[serve]\nallow_origins=https://a.b\n", "serve", "port", "17605",
         "[serve]\nallow_origins=https://a.b\nport=17605\n"},
        {"LF kept, the last line given its end", "[serve]\nport=1", "serve", "logon_start", "1",
         "[serve]\nport=1\nlogon_start=1\n"},
        {"a one-line file without an end takes CR LF", "[serve]", "serve", "port", "1", "[serve]\r\nport=1\r\n"},
        {"the first line's end for every line", "[serve]\nport=1\r\n", "serve", "port", "2", "[serve]\nport=2\n"},
        {"an editor's byte order mark dropped", "\xEF\xBB\xBF[serve]\r\nport=1\r\n", "serve", "port", "2",
         "[serve]\r\nport=2\r\n"},
        {"two byte order marks dropped", "\xEF\xBB\xBF\xEF\xBB\xBF[serve]\r\nport=1\r\n", "serve", "port", "2",
         "[serve]\r\nport=2\r\n"},
        {"UTF-8 paths and other lines byte for byte",
         "[desk]\r\nservice=C:\\Users\\\xE5\xBC\xA0\\a.exe\r\nnote=\xE6\x97\xA5\r\n", "desk", "service",
         "C:\\Users\\\xE6\x9D\x8E\\b.exe",
         "[desk]\r\nservice=C:\\Users\\\xE6\x9D\x8E\\b.exe\r\nnote=\xE6\x97\xA5\r\n"},
    };
    // The row's name is printed, not its text, because the texts often differ only in line ends or
    // byte order marks that a failure message would hardly show.
    for (const auto& c : cases) EXPECT_EQ(withSetting(c.before, c.section, c.key, c.value), c.after) << c.what;
}

// The items of "idcard settings" (the installer's and IT's scripts'): only
// the file's keys, only values the service takes, origins in normal form.
TEST(SettingsFile, SettingItemsTakeOnlyTheFilesKeysAndValues) {
    // Names are matched exactly here, unlike in the file itself: "Serve.Port=1" is an unknown
    // setting, although settingValue finds a "PORT" key under "[Serve]".
    const struct {
        const char* text;
        bool ok;
        const char* valueOrError;  // the normal value when ok, else a part of the error
    } cases[] = {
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
        {"serve.allow_origins=https://a.example,https://b.example\thttps://c.example", true,
         "https://a.example https://b.example https://c.example"},
        {"serve.allow_origins=*", false, "serve.allow_origins: \"*\" is never allowed"},
        {"serve.allow_origins=https://a.example *", false, "\"*\" is never allowed"},
        {"serve.allow_origins=his.example.org", false, "his.example.org is not an origin such as https://"},
        {"serve.allow_origins=https://a.example/path", false, "https://a.example/path is not an origin"},
        {"desk.service=C:\\Users\\\xE5\xBC\xA0\\AppData\\Local\\Programs\\recogn\\x64\\idcard.exe", true,
         "C:\\Users\\\xE5\xBC\xA0\\AppData\\Local\\Programs\\recogn\\x64\\idcard.exe"},
        {"desk.service=", false, "full path"},
        {"serve.colour=red", false, "unknown setting 'serve.colour'"},
        {"Serve.Port=1", false, "unknown setting"},
        {"port=1", false, "not SECTION.KEY=VALUE"},
        {"serve.port", false, "not SECTION.KEY=VALUE"},
    };
    for (const auto& c : cases) {
        SettingItem item;
        std::string error;
        EXPECT_EQ(parseSettingItem(c.text, &item, &error), c.ok) << c.text << ": " << error;
        // The error is searched for a part only, so its wording around that part may change.
        // GoogleTest builds its macros so that an if and else without braces pair up as written
        // here.
        if (c.ok) EXPECT_EQ(item.value, c.valueOrError) << c.text;
        else EXPECT_NE(error.find(c.valueOrError), std::string::npos) << c.text << ": " << error;
    }
}

TEST(SettingsFile, ServeSettingsWithTheirDefaultsAndProblems) {
    const struct {
        const char* text;
        unsigned port;
        Lines origins;
        bool logonStart;
        Lines problems;  // a part of each problem line, in order
    } cases[] = {
        {"", 17600, {}, true, {}},
        {"[serve]\r\nport=17603\r\nallow_origins=https://a.b HTTP://C.D:8080\r\nlogon_start=0\r\n", 17603,
         {"https://a.b", "http://c.d:8080"}, false, {}},
        {"[serve]\r\nallow_origins=  https://a.b\thttps://a.b   null app://desk  \r\n", 17600,
         {"https://a.b", "null", "app://desk"}, true, {}},
        {"[serve]\r\nallow_origins=* https://a.b https://x.y/path\r\n", 17600, {"https://a.b"}, true,
         {"\"*\" is never allowed", "https://x.y/path is not an origin"}},
        {"[serve]\r\nport=0\r\n", 17600, {}, true, {"port=0 is not a port"}},
        {"[serve]\r\nport=65536\r\n", 17600, {}, true, {"port=65536"}},
        {"[serve]\r\nport=17 600\r\n", 17600, {}, true, {"port=17 600"}},
        {"[serve]\r\nlogon_start=yes\r\n", 17600, {}, true, {"logon_start=yes is neither 1 nor 0"}},
        {"[serve]\r\nlogon_start=1\r\n", 17600, {}, true, {}},
    };
    for (const auto& c : cases) {
        Lines problems;
        const ServeSettings settings = readServeSettings(c.text, &problems);
        EXPECT_EQ(settings.port, c.port) << c.text;
        EXPECT_EQ(settings.allowOrigins, c.origins) << c.text;
        EXPECT_EQ(settings.logonStart, c.logonStart) << c.text;
        // The loop below uses one index for both lists, so unequal sizes have to stop here, before
        // it reads past the end of the shorter one. ASSERT leaves the whole test, so the rows
        // after a failing one are not run.
        ASSERT_EQ(problems.size(), c.problems.size()) << c.text;
        for (std::size_t i = 0; i < problems.size(); ++i)
            EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos) << problems[i];
    }
}

// What a settings page or an installer saves reads back the same, and what
// the file must never hold is refused before it is written.
TEST(SettingsFile, SavedSettingsReadBackAndBadOnesAreRefused) {
    // Each field is set to something other than what an empty file gives (17600, no origins,
    // true), so a field lost in writing or reading shows up as its default and fails the
    // comparison.
    ServeSettings settings;
    settings.port = 17609;
    settings.allowOrigins = {"https://his.example.org", "http://10.1.2.3:8080", "null"};
    settings.logonStart = false;
    // The check comes before the writing because withServeSettings returns just the new text and
    // has no way to report a bad value. An empty string means that nothing is wrong.
    EXPECT_EQ(settingsProblem(settings), "");
    // Holds an entry in another section and a comment inside [serve], the two things near the
    // changed lines that a save could damage; both are looked for again below.
    const std::string before = "[desk]\r\nservice=C:\\idcard.exe\r\n[serve]\r\nport=1\r\n; note\r\n";
    const std::string text = withServeSettings(before, settings);
    Lines problems;
    const ServeSettings back = readServeSettings(text, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(back.port, settings.port);
    EXPECT_EQ(back.allowOrigins, settings.allowOrigins);
    EXPECT_EQ(back.logonStart, settings.logonStart);
    std::string kept;
    EXPECT_TRUE(settingValue(text, "desk", "service", &kept));
    EXPECT_EQ(kept, "C:\\idcard.exe");
    EXPECT_NE(text.find("; note\r\n"), std::string::npos);
    EXPECT_EQ(joinOrigins(settings.allowOrigins), "https://his.example.org http://10.1.2.3:8080 null");

    const struct {
        unsigned port;
        Lines origins;
    } refused[] = {
        {0, {}}, {65536, {}}, {17600, {"*"}}, {17600, {"https://A.b"}}, {17600, {"https://a.b/"}},
        {17600, {"https://a.b:443"}}, {17600, {""}}, {17600, {"https://a.b https://c.d"}},
    };
    for (const auto& c : refused) {
        // Fields that the row does not set keep their defaults, so just the port or the origins
        // can be the reason for the refusal.
        ServeSettings bad;
        bad.port = c.port;
        bad.allowOrigins = c.origins;
        // An empty list has no first element to print, and indexing it would be undefined, hence
        // the test for empty in the message.
        EXPECT_NE(settingsProblem(bad), "") << c.port << " " << (c.origins.empty() ? "" : c.origins[0]);
    }
}

TEST(AllowedOrigins, TheCommandLineReplacesTheSettingsAndTheFileAdds) {
    const struct {
        OriginSources sources;
        Lines allowed;
    } cases[] = {
        {{{}, {}, {}}, {}},
        {{{}, {"https://s.example"}, {}}, {"https://s.example"}},
        {{{"https://c.example"}, {"https://s.example"}, {}}, {"https://c.example"}},
        {{{}, {"https://s.example"}, {"https://f.example", "https://s.example"}}, {"https://s.example", "https://f.example"}},
        {{{"https://c.example"}, {"https://s.example"}, {"https://f.example"}}, {"https://c.example", "https://f.example"}},
    };
    for (const auto& c : cases) EXPECT_EQ(allowedOrigins(c.sources), c.allowed);

    const Lines lines = originLines({"https://a.b", "null", "app://desk"});
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "allowed origin https://a.b");
    EXPECT_EQ(lines[1], "allowed origin null");
    // rfind with position 0 matches at the very start only, so this asks whether the line begins
    // with the prefix.
    EXPECT_EQ(lines[2].rfind("warning: ", 0), 0u);
    EXPECT_EQ(lines[3], "allowed origin app://desk");
    EXPECT_EQ(lines[4].rfind("warning: ", 0), 0u);
}

// A request judged against a snapshot keeps it while the list changes.
TEST(AllowedOrigins, ALivePolicyChangesForLaterRequestsOnly) {
    Policy initial;
    initial.token = "t";
    initial.allowedOrigins = {"https://a.b"};
    LivePolicy live(initial);
    live.setPort(17601);
    // Taken after the port is set and before the origins change. The shared pointer keeps this
    // policy alive while it is held, and the new origins must go into another object and not into
    // this one.
    const std::shared_ptr<const Policy> inUse = live.current();
    live.setAllowedOrigins({"https://c.d"});
    EXPECT_EQ(inUse->allowedOrigins, Lines{"https://a.b"});
    EXPECT_EQ(live.current()->allowedOrigins, Lines{"https://c.d"});
    // Changing the origins must carry over the port set earlier and the token from the start; a
    // new policy built from the origins alone would lose both.
    EXPECT_EQ(live.current()->port, 17601u);
    EXPECT_EQ(live.current()->token, "t");
}

// Ten ports are tried, counting the first, and the range is cut off at 65535, so 65533 gives
// three. Port 0 is handed through as it is when only that port is wanted; binding to 0 asks the
// system for a free port.
TEST(PortChoice, TheRangeAfterTheFirstPortUnlessOnlyThatPort) {
    EXPECT_EQ(portsToTry(17600, false),
              (std::vector<unsigned>{17600, 17601, 17602, 17603, 17604, 17605, 17606, 17607, 17608, 17609}));
    EXPECT_EQ(portsToTry(17600, true), std::vector<unsigned>{17600});
    EXPECT_EQ(portsToTry(0, true), std::vector<unsigned>{0});
    EXPECT_EQ(portsToTry(65533, false), (std::vector<unsigned>{65533, 65534, 65535}));
}

// Two steps are tested together: classifyHealthAnswer judges status and body, then portHolder adds
// what the port file says. The body has to be JSON of the right shape, so the service name inside
// an array or an HTML page, or "other_user" as a plain string, counts as another program.
TEST(PortChoice, WhoHoldsATakenPort) {
    const struct {
        int status;
        const char* body;
        // Decides between the users only after a good answer from idcard serve: true gives
        // ThisUser, false gives OtherUser. A 403 with the code other_user means OtherUser
        // whichever it is.
        bool portFileNamesIt;
        PortHolder holder;
    } cases[] = {
        {200, R"({"service":"idcard serve","version":"1.0.0","reader":true})", true, PortHolder::ThisUser},
        {200, R"({"service":"idcard serve","version":"1.0.0","reader":false})", false, PortHolder::OtherUser},
        {403, R"({"error":{"code":"other_user","message":"..."}})", false, PortHolder::OtherUser},
        {403, R"({"error":{"code":"other_user","message":"..."}})", true, PortHolder::OtherUser},
        {403, R"({"error":{"code":"forbidden_origin","message":"..."}})", true, PortHolder::OtherProgram},
        {200, R"({"service":"something else"})", true, PortHolder::OtherProgram},
        {200, R"({"service":["idcard serve"]})", true, PortHolder::OtherProgram},
        {200, "<html>idcard serve</html>", true, PortHolder::OtherProgram},
        {404, "", true, PortHolder::OtherProgram},
        {0, "", false, PortHolder::OtherProgram},  // no answer at all
        {403, R"({"error":"other_user"})", false, PortHolder::OtherProgram},
    };
    for (const auto& c : cases)
        EXPECT_EQ(portHolder(classifyHealthAnswer(c.status, c.body), c.portFileNamesIt), c.holder) << c.body;
    EXPECT_EQ(heldByText(17600, PortHolder::OtherUser), "port 17600 is held by another user's idcard serve");
    EXPECT_EQ(heldByText(17601, PortHolder::OtherProgram), "port 17601 is held by another program");
}

// At most a line end may follow the digits, LF or CR LF, and nothing may come before them: "
// 17601" and "-1" are refused. 0, 65536 and 176010 are digits alone but lie outside 1 to 65535.
TEST(PortChoice, ThePortFilesText) {
    EXPECT_EQ(portFileText(17601), "17601\n");
    const struct {
        const char* text;
        bool ok;
        unsigned port;
    } cases[] = {
        {"17601\n", true, 17601}, {"17601", true, 17601}, {"17601\r\n", true, 17601}, {"1\n", true, 1},
        {"", false, 0}, {"\n", false, 0}, {"0\n", false, 0}, {"65536\n", false, 0}, {"176010\n", false, 0},
        {"17 601\n", false, 0}, {"-1\n", false, 0}, {"abc\n", false, 0}, {" 17601\n", false, 0},
    };
    for (const auto& c : cases) {
        unsigned port = 0;
        EXPECT_EQ(parsePortFileText(c.text, &port), c.ok) << c.text;
        // The port is compared after a success only; what a failed parse leaves in it is not
        // tested.
        if (c.ok) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

}  // namespace
}  // namespace serve
}  // namespace idcard
