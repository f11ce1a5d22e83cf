// fault_matrix_test.cpp - every vendor call of a card pass failing, through
// the real DLL: per connection kind, in the first and in the second read,
// in a one-shot read and while polling. Each case starts from card A read
// and stored, places card B, makes one call fail and runs a pass; then
// checks the result (or the callback), the log line of the failed step, the
// store, the photo files and that nothing leaked (every opened port closed,
// every loaded image released).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../cards/card_helpers.h"

using namespace cardtest;
using testsupport::gbk;
using testsupport::ResidentFields;

namespace {

// What zp.bmp and GetIdCardPhoto give after a pass whose photo step failed
// (the decoder could not make this card's zp.bmp): the previous card's file
// is removed first and never served for this card, so there is no photo.
enum class PhotoAfterFailedStep { PreviousCard, None };
const PhotoAfterFailedStep kPhotoAfterFailedStep = PhotoAfterFailedStep::None;

enum class Step { Open, Status, Sam, Read, Close, TextInfo, BmpMode1, BmpMode2, BmpBoth };
enum class Mode { OneShot, Polling };

// What the pass leaves: B reported and stored; nothing new (A kept); or the
// store emptied (the first read failed: the card counts as taken away).
enum class Outcome { Reported, KeptA, Emptied, ReportedWithoutPhoto, ReportedWithoutTexts, SuppressedWithoutTexts };

struct FaultCase {
    Connection connection;
    Step step;
    int read;  // 1 or 2; 0 for the calls outside the reads
    Mode mode;
};

const char* stepName(Step s) {
    switch (s) {
    case Step::Open: return "Open";
    case Step::Status: return "Status";
    case Step::Sam: return "Sam";
    case Step::Read: return "Read";
    case Step::Close: return "Close";
    case Step::TextInfo: return "GetTextInfo";
    case Step::BmpMode1: return "GetBmpMode1";
    case Step::BmpMode2: return "GetBmpMode2";
    default: return "GetBmpBothModes";
    }
}

std::string caseName(const FaultCase& c) {
    return std::string(connectionName(c.connection)) + "_" + stepName(c.step) +
           (c.read ? "_Read" + std::to_string(c.read) : std::string()) + (c.mode == Mode::OneShot ? "_OneShot" : "_Polling");
}
void PrintTo(const FaultCase& c, std::ostream* os) { *os << caseName(c); }

std::string prefix(Connection c) { return c == Connection::Com ? "COM" : c == Connection::Hid ? "HID" : "USB"; }

// The vendor entry point of a step on a connection.
std::string entryOf(const FaultCase& c) {
    const std::string p = prefix(c.connection);
    switch (c.step) {
    case Step::Open: return p + "_OpenPort";
    case Step::Status: return "HID_GetSAMStatus";
    case Step::Sam: return p + "_GetSAMID";
    case Step::Read: return p + "_ReadCard";
    case Step::Close: return p + "_ClosePort";
    default: return "GetTextInfo";
    }
}

std::string readTag(Connection c) {
    return std::string("QXIdCardImpl::read") + prefix(c) + "data";
}

// The level-2 line of a failed read step, "" when the step logs none.
std::string failureLine(const FaultCase& c) {
    std::wstring message;
    switch (c.step) {
    case Step::Open: message = L"\x6253\x5f00\x7aef\x53e3\x5931\x8d25"; break;    // 打开端口失败
    case Step::Status: message = L"\x68c0\x6d4b\x72b6\x6001\x5931\x8d25"; break;  // 检测状态失败
    case Step::Sam: message = L"\x83b7\x53d6SAMID\x5931\x8d25"; break;            // 获取SAMID失败
    case Step::Read: message = L"\x8bfb\x5361\x5931\x8d25"; break;                // 读卡失败
    default: return "";
    }
    return "(" + readTag(c.connection) + ") " + prefix(c.connection) + gbk(message);
}

Outcome outcomeOf(const FaultCase& c) {
    switch (c.step) {
    case Step::Open:
    case Step::Status:
    case Step::Read: return c.read == 1 ? Outcome::Emptied : Outcome::KeptA;
    case Step::Sam: return c.read == 1 ? Outcome::Emptied : Outcome::Reported;  // no SAM query in the second read
    case Step::Close: return Outcome::Reported;                                 // its result is ignored
    case Step::TextInfo:
        // Every text comes back empty: the number too, which equals the
        // number forgotten at the start, so polling suppresses the card.
        return c.mode == Mode::OneShot ? Outcome::ReportedWithoutTexts : Outcome::SuppressedWithoutTexts;
    case Step::BmpMode1:
    case Step::BmpMode2: return Outcome::Reported;  // the other mode decodes
    default: return Outcome::ReportedWithoutPhoto;
    }
}

std::vector<FaultCase> allCases() {
    std::vector<FaultCase> cases;
    for (Mode mode : {Mode::OneShot, Mode::Polling})
        for (Connection conn : {Connection::Usb, Connection::Com, Connection::Hid}) {
            for (Step step : {Step::Open, Step::Status, Step::Sam, Step::Read, Step::Close})
                for (int read : {1, 2})
                    if (step != Step::Status || conn == Connection::Hid) cases.push_back({conn, step, read, mode});
            for (Step step : {Step::TextInfo, Step::BmpMode1, Step::BmpMode2, Step::BmpBoth})
                cases.push_back({conn, step, 0, mode});
        }
    return cases;
}

ResidentFields cardA() {
    ResidentFields f;
    f.name = L"\x674e\x56db";  // 李四
    f.number = L"110101198001011111";
    return f;
}
ResidentFields cardB() {
    ResidentFields f;
    f.name = L"\x738b\x4e94";  // 王五
    f.number = L"110101199202022222";
    return f;
}

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrix, ResultLineStorePhotoAndNoLeak) {
    const FaultCase& c = GetParam();
    Session s(c.connection);
    ASSERT_TRUE(s.initialised());

    // Card A, read and stored, with its photo.
    const Record photoA = s.portrait(1), photoB = s.portrait(2);
    s.reader().placeCard(testsupport::residentRecord(cardA()), photoA);
    ASSERT_EQ(s.api.ReadIdCard(), 0);
    const std::string bmpA = s.scenario().readTemp("zp.bmp");
    ASSERT_FALSE(bmpA.empty());

    // Card B, and the failing call.
    s.reader().placeCard(testsupport::residentRecord(cardB()), photoB);
    s.reader().clearCallLog();
    s.log.forget();
    const int kFailure = -7;
    switch (c.step) {
    case Step::BmpMode1: s.wlt().setResult(1, 0); break;
    case Step::BmpMode2: s.wlt().setResult(2, 0); break;  // mode 1 decodes: mode 2 is never asked
    case Step::BmpBoth:
        s.wlt().setResult(1, 0);
        s.wlt().setResult(2, 0);
        break;
    default: s.reader().failCall(entryOf(c), c.read, kFailure);
    }

    const Outcome outcome = outcomeOf(c);
    const bool reported = outcome == Outcome::Reported || outcome == Outcome::ReportedWithoutPhoto ||
                          outcome == Outcome::ReportedWithoutTexts;
    // The second read asks for no SAM identifier: that failure never happens.
    const std::string line = c.step == Step::Sam && c.read == 2 ? std::string() : failureLine(c);
    if (c.mode == Mode::OneShot) {
        EXPECT_EQ(s.api.ReadIdCard(), reported ? 0 : -1);
    } else {
        ASSERT_EQ(s.api.DiscernIdCard(&Notifications::onCard, 3), 0);
        if (reported) {
            EXPECT_TRUE(Notifications::instance().waitForCount(1));
        } else {
            // Two passes: enough for a callback that should not come.
            EXPECT_TRUE(s.waitForVendorCalls(prefix(c.connection) + "_OpenPort", 4));
        }
        ASSERT_EQ(s.api.StopIdCardDiscern(), 0);
        EXPECT_EQ(Notifications::instance().count(), reported ? 1 : 0);
    }

    // The line of the failed step: once a pass, at level 2.
    if (!line.empty()) {
        const size_t n = s.log.count({kWarn, line});
        if (c.mode == Mode::OneShot) EXPECT_EQ(n, 1u) << line;
        else EXPECT_GE(n, 1u) << line;
    }
    const bool photoFailed = outcome == Outcome::ReportedWithoutPhoto;
    EXPECT_EQ(s.log.containing("get idcard image failed!").size() > 0, photoFailed);
    if (outcome == Outcome::SuppressedWithoutTexts) {
        EXPECT_FALSE(s.log.containing("the same idcard number").empty());
    }

    // The store.
    const Field name = readField(s.api, RECOGN_RES_NAME);
    const Field number = readField(s.api, RECOGN_RES_ID_NUMBER);
    switch (outcome) {
    case Outcome::Reported:
    case Outcome::ReportedWithoutPhoto:
        EXPECT_EQ(name, presentW(cardB().name));
        EXPECT_EQ(number, presentW(cardB().number));  // a stop keeps the card
        break;
    case Outcome::KeptA:
        EXPECT_EQ(name, presentW(cardA().name));
        EXPECT_EQ(number, presentW(cardA().number));
        break;
    case Outcome::Emptied:
    case Outcome::ReportedWithoutTexts:
        EXPECT_EQ(name, empty());
        EXPECT_EQ(number, empty());
        break;
    case Outcome::SuppressedWithoutTexts:
        EXPECT_EQ(name, presentW(cardA().name)) << "a suppressed card changes nothing";
        break;
    }

    // The photo files: B's record and bitmap when B's photo step ran and
    // succeeded; otherwise what the failure leaves.
    const bool photoStepRan = reported;
    const std::string wlt = s.scenario().readTemp("zp.wlt");
    EXPECT_EQ(wlt, std::string(photoStepRan ? photoB.begin() : photoA.begin(), photoStepRan ? photoB.end() : photoA.end()))
        << "zp.wlt";
    const std::string bmp = s.scenario().readTemp("zp.bmp");
    if (photoStepRan && !photoFailed) {
        EXPECT_NE(bmp, bmpA) << "zp.bmp is still card A's";
    } else if (photoFailed && kPhotoAfterFailedStep == PhotoAfterFailedStep::None) {
        EXPECT_NE(bmp, bmpA) << "card A's zp.bmp outlived B's failed photo step";
    } else {
        EXPECT_EQ(bmp, bmpA) << "zp.bmp changed without a photo step";
    }

    HBITMAP photo = s.api.GetIdCardPhoto();
    if (photoFailed && kPhotoAfterFailedStep == PhotoAfterFailedStep::None) {
        EXPECT_EQ(photo, nullptr);
    } else {
        EXPECT_NE(photo, nullptr);
    }
    if (photo) {
        EXPECT_TRUE(Gdi::deleteBitmap(photo));
    }

    // Nothing leaked: every successful open was closed, every image released.
    int opens = 0, failedOpens = 0, closes = 0;
    const std::string p = prefix(c.connection);
    for (const std::string& call : s.reader().callLog()) {
        if (call.compare(0, p.size() + 9, p + "_OpenPort") == 0) ++opens;
        if (call.compare(0, p.size() + 10, p + "_ClosePort") == 0) ++closes;
    }
    if (c.step == Step::Open) failedOpens = c.mode == Mode::OneShot ? 1 : -1;
    if (failedOpens >= 0) EXPECT_EQ(closes, opens - failedOpens);
    else EXPECT_LT(closes, opens) << "a failed open was closed";
    const std::pair<int, int> images = imageCounts();
    EXPECT_EQ(images.first, images.second) << "images loaded and not released";
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FaultMatrix, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return caseName(info.param); });

}  // namespace
