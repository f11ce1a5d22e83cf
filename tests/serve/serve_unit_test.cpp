// serve_unit_test.cpp - the pure parts of "idcard serve": its arguments, the
// Host/Origin/token rules and the request policy, the JSON answers, Base64,
// the photo's PNG, the token text, the event hub and the library thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "args.h"
#include "bmp_file.h"
#include "serve/base64.h"
#include "serve/answer_json.h"
#include "serve/event_hub.h"
#include "serve/library_thread.h"
#include "serve/png_encode.h"
#include "serve/request_policy.h"
#include "serve/security.h"
#include "serve/token_text.h"

namespace idcard {
namespace serve {
namespace {

const std::string kToken(64, 'a');

TEST(ServeArguments, OptionsAndTheirRules) {
    const ParseResult parsed =
        parseArguments({"serve", "--port", "0", "--allow-origin", "HTTP://LocalHost:8080", "--allow-origin=https://a.b"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.command, Command::Serve);
    EXPECT_EQ(parsed.options.serve.port, 0u);
    EXPECT_EQ(parsed.options.serve.address, "127.0.0.1");
    EXPECT_EQ(parsed.options.serve.allowOrigins, (std::vector<std::string>{"http://localhost:8080", "https://a.b"}));
    EXPECT_EQ(parseArguments({"serve"}).options.serve.port, 17600u);
    EXPECT_TRUE(parseArguments({"serve", "--address", "::1", "--print-token"}).options.serve.printToken);

    const struct {
        std::vector<std::string> args;
        const char* error;
    } refused[] = {
        {{"serve", "--port", "65536"}, "--port"},
        {{"serve", "--port", "-1"}, "--port"},
        {{"serve", "--port", "80a"}, "--port"},
        {{"serve", "--address", "0.0.0.0"}, "127.0.0.1 or ::1"},
        {{"serve", "--address", "192.168.1.5"}, "127.0.0.1 or ::1"},
        {{"serve", "--allow-origin", "*"}, "--allow-origin"},
        {{"serve", "--allow-origin", "null"}, "--allow-origin"},
        {{"serve", "--allow-origin", "http://a.b/path"}, "--allow-origin"},
        {{"serve", "--print-token=yes"}, "takes no value"},
        {{"read", "--port", "1"}, "belong to the serve command"},
    };
    for (const auto& c : refused) {
        const ParseResult result = parseArguments(c.args);
        EXPECT_FALSE(result.ok) << c.args.back();
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

TEST(ServeSecurity, HostMustBeLoopbackWithThePort) {
    const struct {
        const char* host;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:17600", true}, {"localhost:17600", true}, {"LocalHost:17600", true}, {"[::1]:17600", true},
        {"127.0.0.1", false}, {"127.0.0.1:80", false}, {"127.0.0.1:176000", false}, {"evil.example:17600", false},
        {"localhost.evil.example:17600", false}, {"127.0.0.2:17600", false}, {"[::1]", false}, {"", false},
        {"127.0.0.1:17600:17600", false}, {" 127.0.0.1:17600", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hostAllowed(c.host, 17600), c.allowed) << c.host;
}

TEST(ServeSecurity, OriginsInTheirNormalForm) {
    const struct {
        const char* text;
        const char* normal;
    } cases[] = {
        {"http://localhost:8080", "http://localhost:8080"}, {"HTTPS://Example.COM", "https://example.com"},
        {"http://127.0.0.1:1", "http://127.0.0.1:1"}, {"http://[::1]:8080", "http://[::1]:8080"},
        {"*", ""}, {"null", ""}, {"file://", ""}, {"ftp://a.b", ""}, {"http://", ""}, {"http://a.b/", ""},
        {"http://a.b:0", ""}, {"http://a.b:65536", ""}, {"http://a.b:08", ""}, {"http://a b", ""},
        {"http://user@a.b", ""}, {"http://a.b?x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalOrigin(c.text), c.normal) << c.text;
    const std::vector<std::string> list = {"http://localhost:8080"};
    EXPECT_TRUE(originAllowed("http://LOCALHOST:8080", list));
    EXPECT_FALSE(originAllowed("http://localhost:8081", list));
    EXPECT_FALSE(originAllowed("http://localhost:8080.evil.example", list));
}

TEST(ServeSecurity, TokensAndBearerValues) {
    EXPECT_TRUE(tokensEqual(kToken, kToken));
    for (const std::string& other : {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "b",
                                     "b" + std::string(63, 'a')})
        EXPECT_FALSE(tokensEqual(other, kToken)) << other;
    EXPECT_FALSE(tokensEqual("", ""));

    EXPECT_EQ(bearerToken("Bearer abc"), "abc");
    EXPECT_EQ(bearerToken("bearer   abc  "), "abc");
    EXPECT_EQ(bearerToken("Basic abc"), "");
    EXPECT_EQ(bearerToken("Bearer"), "");
    EXPECT_EQ(bearerToken("Bearer "), "");
    EXPECT_EQ(bearerToken("abc"), "");
}

TEST(ServeSecurity, OriginListFile) {
    std::vector<std::string> errors;
    const std::vector<std::string> origins =
        parseOriginList("# front desk\nhttp://localhost:8080\r\n\n  https://Desk.Example  \n*\nhttp://a.b/x", &errors);
    EXPECT_EQ(origins, (std::vector<std::string>{"http://localhost:8080", "https://desk.example"}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("line 5:", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("line 6:", 0), 0u) << errors[1];
}

TEST(ServePolicy, EveryRuleInItsOrder) {
    Policy policy;
    policy.port = 17600;
    policy.allowedOrigins = {"http://localhost:8080"};
    policy.token = kToken;
    const std::string host = "127.0.0.1:17600", ok = "http://localhost:8080", bearer = "Bearer " + kToken;
    const struct {
        const char* method;
        const char* target;
        std::string host;
        bool hasOrigin;
        std::string origin;
        std::string authorization;
        bool upgrade;
        int status;
        const char* code;
        Route route;
        bool cors;
    } cases[] = {
        {"GET", "/v1/status", host, false, "", bearer, false, 0, "", Route::Status, false},
        {"GET", "/v1/status?x=1", host, false, "", bearer, false, 0, "", Route::Status, false},
        {"POST", "/v1/read", host, true, ok, "", false, 0, "", Route::Read, true},
        {"GET", "/v1/events", host, true, ok, "", true, 0, "", Route::Events, true},
        {"GET", "/v1/events", host, false, "", bearer, true, 0, "", Route::Events, false},
        {"POST", "/v1/stop", host, false, "", bearer, false, 0, "", Route::Stop, false},
        {"OPTIONS", "/v1/read", host, true, ok, "", false, 0, "", Route::Preflight, true},
        // Host first: even a good token does not pass a wrong Host.
        {"GET", "/v1/status", "evil.example:17600", false, "", bearer, false, 421, "wrong_host", Route::None, false},
        {"GET", "/v1/status", "evil.example:17600", true, ok, "", false, 421, "wrong_host", Route::None, false},
        // Origin next, token or not.
        {"GET", "/v1/status", host, true, "http://evil.example", bearer, false, 403, "forbidden_origin", Route::None, false},
        {"GET", "/v1/events", host, true, "http://evil.example", "", true, 403, "forbidden_origin", Route::None, false},
        {"OPTIONS", "/v1/read", host, true, "http://evil.example", "", false, 403, "forbidden_origin", Route::None, false},
        {"GET", "/v1/status", host, true, "", bearer, false, 403, "forbidden_origin", Route::None, false},
        {"GET", "/v1/status", host, true, "null", bearer, false, 403, "forbidden_origin", Route::None, false},
        // Routing.
        {"GET", "/v1/other", host, false, "", bearer, false, 404, "not_found", Route::None, false},
        {"GET", "/v1/other", host, true, ok, "", false, 404, "not_found", Route::None, true},
        {"GET", "/v1/read", host, false, "", bearer, false, 405, "method_not_allowed", Route::None, false},
        {"OPTIONS", "/v1/read", host, false, "", bearer, false, 405, "method_not_allowed", Route::None, false},
        // The token.
        {"GET", "/v1/status", host, false, "", "", false, 401, "token_required", Route::None, false},
        {"GET", "/v1/status", host, false, "", "Bearer " + std::string(64, 'b'), false, 401, "bad_token", Route::None, false},
        {"GET", "/v1/events", host, false, "", "", true, 401, "token_required", Route::None, false},
        {"POST", "/v1/stop", host, true, ok, "", false, 401, "token_required", Route::None, true},
        {"POST", "/v1/stop", host, true, ok, bearer, false, 0, "", Route::Stop, true},
        // /v1/events without an upgrade.
        {"GET", "/v1/events", host, false, "", bearer, false, 426, "upgrade_required", Route::None, false},
    };
    for (const auto& c : cases) {
        RequestFacts facts;
        facts.method = c.method;
        facts.target = c.target;
        facts.host = c.host;
        facts.hasOrigin = c.hasOrigin;
        facts.origin = c.origin;
        facts.authorization = c.authorization;
        facts.websocketUpgrade = c.upgrade;
        const Verdict verdict = judgeRequest(facts, policy);
        const std::string label = std::string(c.method) + " " + c.target + " host=" + c.host + " origin=" + c.origin;
        EXPECT_EQ(verdict.status, c.status) << label;
        EXPECT_EQ(verdict.code, c.code) << label;
        if (c.status == 0) {
            EXPECT_EQ(verdict.route, c.route) << label;
        }
        EXPECT_EQ(verdict.cors, c.cors) << label;
        EXPECT_EQ(verdict.message.find(kToken), std::string::npos) << label;
    }
}

TEST(ServeJson, CardObjectsWhicheverWayTheCardCame) {
    const Json resident = cardObject(residentView({"林晓燕", "女", "汉", "1988", "06", "14", "杭州", "330106198806140026",
                                                   "西湖分局", "2016", "05", "20", "长期"}));
    EXPECT_EQ(dumpJson(resident),
              "{\"kind\":\"resident\",\"name\":\"林晓燕\",\"sex\":\"女\",\"nation\":\"汉\",\"birth_date\":\"1988-06-14\","
              "\"address\":\"杭州\",\"id_number\":\"330106198806140026\",\"issuing_authority\":\"西湖分局\","
              "\"valid_from\":\"2016-05-20\",\"valid_to\":\"长期\"}");

    Json fromRecord;
    ASSERT_TRUE(cardObjectFromRecord("{\"kind\":\"permit\",\"name\":\"x\",\"pass_number\":\"H1\"}", &fromRecord));
    EXPECT_EQ(dumpJson(fromRecord), "{\"kind\":\"permit\",\"name\":\"x\",\"pass_number\":\"H1\"}");
    for (const char* bad : {"", "{", "[]", "\"x\"", "{\"name\":\"x\"}", "{\"kind\":1}"})
        EXPECT_FALSE(cardObjectFromRecord(bad, &fromRecord)) << bad;

    EXPECT_EQ(dumpJson(errorObject("busy", "wait")), "{\"error\":{\"code\":\"busy\",\"message\":\"wait\"}}");
    EXPECT_EQ(dumpJson(readAnswer(Json::object(), "")), "{\"card\":{},\"photo\":null}");
    EXPECT_EQ(dumpJson(cardEvent(Json::object(), "data:x")), "{\"type\":\"card\",\"card\":{},\"photo\":\"data:x\"}");
    // Bytes that are not UTF-8 never throw out of the service.
    Json odd = Json::object();
    odd["v"] = std::string("a\xff" "b");
    EXPECT_EQ(dumpJson(odd), "{\"v\":\"a\xef\xbf\xbd" "b\"}");
}

TEST(ServeJson, ReaderInTheStatusAndItsEvents) {
    ReaderView lost;
    lost.connection = "com";
    lost.port = "COM3";
    ReaderView found;
    found.connection = "hid";
    found.present = true;
    EXPECT_EQ(dumpJson(readerObject(false, nullptr)), R"({"found":false,"connection":null,"port":null,"present":false})");
    EXPECT_EQ(dumpJson(readerObject(true, &lost)), R"({"found":true,"connection":"com","port":"COM3","present":false})");
    EXPECT_EQ(dumpJson(readerEvent(lost)),
              R"({"type":"reader_lost","reader":{"connection":"com","port":"COM3","present":false}})");
    EXPECT_EQ(dumpJson(readerEvent(found)),
              R"({"type":"reader_found","reader":{"connection":"hid","port":null,"present":true}})");
}

TEST(ServePhoto, Base64OfTheStandardVectors) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& c : cases) EXPECT_EQ(base64Encode(c.in), c.out) << c.out;
}

TEST(ServePhoto, PngHoldsEveryPixelTopDownInRgb) {
    const int width = 5, height = 3;
    const std::size_t stride = bmpStride(width);
    std::vector<std::uint8_t> rows(stride * height, 0xEE);  // padding bytes must not show
    auto colour = [](int x, int y, int c) { return static_cast<std::uint8_t>(x * 40 + y * 7 + c * 90); };
    for (int y = 0; y < height; ++y)      // y counts from the top
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)   // red, green, blue
                rows[stride * (height - 1 - y) + x * 3 + (2 - c)] = colour(x, y, c);

    const std::string png = pngFromBottomUpBgr(width, height, rows);
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                                  static_cast<int>(png.size()), &w, &h, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(channels, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(pixels[(y * width + x) * 3 + c], colour(x, y, c)) << x << "," << y << "," << c;
    stbi_image_free(pixels);

    EXPECT_EQ(pngDataUrl(png).rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
    EXPECT_EQ(pngFromBottomUpBgr(0, 3, rows), "");
    EXPECT_EQ(pngFromBottomUpBgr(width, -1, rows), "");
    EXPECT_EQ(pngFromBottomUpBgr(width, height + 1, rows), "");  // rows too short
}

TEST(ServeToken, HexTextOfTheRandomBytes) {
    const unsigned char bytes[32] = {0x00, 0x01, 0xab, 0xff};
    const std::string text = tokenText(bytes, sizeof bytes);
    EXPECT_EQ(text.substr(0, 8), "0001abff");
    EXPECT_TRUE(isTokenText(text));
    EXPECT_FALSE(isTokenText(text.substr(1)));
    EXPECT_FALSE(isTokenText(std::string(64, 'A')));
    EXPECT_EQ(trimBlanks(" \t" + text + "\r\n"), text);
}

TEST(ServeEvents, HubReachesEverySubscriberUntilRemoved) {
    EventHub hub;
    std::vector<std::string> a, b;
    const int first = hub.add([&](const std::string& m) { a.push_back(m); });
    const int second = hub.add([&](const std::string& m) { b.push_back(m); });
    EXPECT_NE(first, second);
    hub.broadcast("one");
    EXPECT_TRUE(hub.remove(first));
    EXPECT_FALSE(hub.remove(first));
    hub.broadcast("two");
    EXPECT_EQ(a, (std::vector<std::string>{"one"}));
    EXPECT_EQ(b, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(hub.size(), 1u);
}

TEST(ServeLibraryThread, OneThreadForEveryJobAndBusyAtOnceWhileOneRuns) {
    LibraryThread library;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 3; ++i) library.run([&] { threads.insert(std::this_thread::get_id()); });
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);

    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    std::thread holder([&] { library.run([&] { started.set_value(); released.wait(); }); });
    started.get_future().wait();
    bool ran = false;
    EXPECT_FALSE(library.tryRun([&] { ran = true; }));
    release.set_value();
    holder.join();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(library.tryRun([&] { ran = true; }));
    EXPECT_TRUE(ran);

    // A job that throws ends, and the thread takes the next one.
    library.run([] { throw 1; });
    EXPECT_TRUE(library.tryRun([] {}));
}

}  // namespace
}  // namespace serve
}  // namespace idcard
