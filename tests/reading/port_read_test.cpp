// port_read_test.cpp - the reader link's two reads of a card pass, on each
// connection kind, driven directly against the simulated reader: the vendor
// calls in order, every failed step with its line and result, the SAM text,
// what the read gives back and what it leaves alone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "reader_link.h"
#include "scenario.h"

using namespace testsupport;

namespace {

const int kWarn = 2, kInfo = 4;
using Result = ReaderLink::ReadResult;

struct Kind {
    PortType type;
    const char* name;  // "USB", "COM", "HID"
    const char* tag;
    const char* open;    // the open call as the call log shows it
    const char* samGap;  // blanks between "SAM ID:" and the identifier
};
const Kind kUsb{PortType::Usb, "USB", "QXIdCardImpl::readUSBdata", "USB_OpenPort()", "  "};
const Kind kCom{PortType::Com, "COM", "QXIdCardImpl::readCOMdata", "COM_OpenPort(COM3)", " "};
const Kind kHid{PortType::Hid, "HID", "QXIdCardImpl::readHIDdata", "HID_OpenPort()", "  "};
const Kind* const kKinds[] = {&kUsb, &kCom, &kHid};

std::string call(const Kind& k, const char* what) { return std::string(k.name) + "_" + what + "()"; }

// "(tag) " + GBK message, as the failure and success lines read.
LogLine line(int level, const Kind& k, const char* utf8Message) {
    return {level, std::string("(") + k.tag + ") " + k.name + gbkFromUtf8(utf8Message)};
}

LogLine samLine(const Kind& k, const std::string& hex) {
    return {kInfo, std::string("(") + k.tag + ")SAM ID:" + k.samGap + hex};
}

// The calls of a read that went through: open, (HID) status, (first read)
// SAM identifier, read, close.
std::vector<std::string> wholeRead(const Kind& k, bool first) {
    std::vector<std::string> calls = {k.open};
    if (k.type == PortType::Hid) calls.push_back("HID_GetSAMStatus()");
    if (first) calls.push_back(call(k, "GetSAMID"));
    calls.push_back(call(k, "ReadCard"));
    calls.push_back(call(k, "ClosePort"));
    return calls;
}

Record bytesOf(const unsigned char* data, std::size_t size) { return Record(data, data + size); }

class PortRead : public ::testing::Test {
protected:
    // The simulated vendor libraries loaded once for the whole test (a
    // process holds one scenario), with a card on the reader; each kind is
    // then detected in turn by a link of its own.
    void SetUp() override {
        ScenarioOptions options;
        options.loadRecogn = false;
        scenario_ = std::make_unique<Scenario>(options);
        reader().reset();
        reader().placeCard(residentRecord(), Record(kPhotoRecordSize, 0x5A));
        ASSERT_EQ(vendor_.load(scenario_->dir()), nullptr);
    }
    // A link that found the reader on `kind` alone, with nothing logged yet.
    void use(const Kind& kind) {
        reader().setUsb(kind.type == PortType::Usb);
        reader().setHid(kind.type == PortType::Hid);
        reader().setComPorts(kind.type == PortType::Com ? std::vector<std::string>{"COM3"}
                                                        : std::vector<std::string>{});
        if (kind.type == PortType::Com) reader().setSearchResult("COM3");
        else reader().setSearchFails();
        shown_.clear();
        link_ = std::make_unique<ReaderLink>(vendor_, [this](const cardtext::ReaderState& s) { shown_.push_back(s); });
        ASSERT_EQ(link_->detect(""), kind.type);
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].connection, kind.type);
        EXPECT_EQ(shown_[0].comPort, kind.type == PortType::Com ? "COM3" : "");
        EXPECT_TRUE(shown_[0].present);
        shown_.clear();
        scenario_->takeLog();
        reader().clearCallLog();
    }
    SimReader& reader() { return scenario_->reader(); }
    Result read() { return link_->read(card_); }
    // Calls and lines since the last look.
    std::vector<std::string> calls() {
        std::vector<std::string> log = reader().callLog();
        reader().clearCallLog();
        return log;
    }
    std::vector<LogLine> lines() { return scenario_->takeLog(); }

    std::unique_ptr<Scenario> scenario_;
    VendorCalls vendor_;
    std::unique_ptr<ReaderLink> link_;
    std::vector<cardtext::ReaderState> shown_;
    CardRead card_;
};

}  // namespace

TEST_F(PortRead, EachKindOpensQueriesReadsAndClosesInOrderTwice) {
    for (const Kind* k : kKinds) {
        SCOPED_TRACE(k->name);
        use(*k);
        ASSERT_EQ(read(), Result::Read);
        // The second read makes no SAM query; the HID status check is made again.
        std::vector<std::string> expected = wholeRead(*k, true);
        const std::vector<std::string> second = wholeRead(*k, false);
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(calls(), expected);
        const std::vector<LogLine> got = lines();
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0], samLine(*k, std::string(16, '0')));
        EXPECT_EQ(got[1], line(kInfo, *k, u8"读卡成功"));
        if (k->type != PortType::Com) {
            EXPECT_EQ(got[2], line(kInfo, *k, u8"读卡成功"));
        }
        // Every open answered: the reader is shown present after each.
        EXPECT_EQ(shown_.size(), 2u);
        for (const cardtext::ReaderState& s : shown_) EXPECT_TRUE(s.present);
    }
}

TEST_F(PortRead, EveryFailedStepLogsItsLineClosesOnlyAnOpenedPortAndSaysWhichRead) {
    struct Case {
        const Kind* kind;
        int read;                        // 1 first, 2 second
        const char* failing;             // entry point suffix, "OpenPort" etc.
        const char* message;             // UTF-8, after the kind's name
        std::vector<const char*> calls;  // of the failing read: suffixes after the open; "" marks the open itself
    };
    const Case cases[] = {
        {&kUsb, 1, "OpenPort", u8"打开端口失败", {""}},
        {&kUsb, 1, "GetSAMID", u8"获取SAMID失败", {"", "GetSAMID", "ClosePort"}},
        {&kUsb, 1, "ReadCard", u8"读卡失败", {"", "GetSAMID", "ReadCard", "ClosePort"}},
        {&kUsb, 2, "OpenPort", u8"打开端口失败", {""}},
        {&kUsb, 2, "ReadCard", u8"读卡失败", {"", "ReadCard", "ClosePort"}},
        {&kCom, 1, "OpenPort", u8"打开端口失败", {""}},
        {&kCom, 1, "GetSAMID", u8"获取SAMID失败", {"", "GetSAMID", "ClosePort"}},
        {&kCom, 1, "ReadCard", u8"读卡失败", {"", "GetSAMID", "ReadCard", "ClosePort"}},
        {&kCom, 2, "OpenPort", u8"打开端口失败", {""}},
        {&kCom, 2, "ReadCard", u8"读卡失败", {"", "ReadCard", "ClosePort"}},
        {&kHid, 1, "OpenPort", u8"打开端口失败", {""}},
        {&kHid, 1, "GetSAMStatus", u8"检测状态失败", {"", "GetSAMStatus", "ClosePort"}},
        {&kHid, 1, "GetSAMID", u8"获取SAMID失败", {"", "GetSAMStatus", "GetSAMID", "ClosePort"}},
        {&kHid, 1, "ReadCard", u8"读卡失败", {"", "GetSAMStatus", "GetSAMID", "ReadCard", "ClosePort"}},
        {&kHid, 2, "OpenPort", u8"打开端口失败", {""}},
        {&kHid, 2, "GetSAMStatus", u8"检测状态失败", {"", "GetSAMStatus", "ClosePort"}},
        {&kHid, 2, "ReadCard", u8"读卡失败", {"", "GetSAMStatus", "ReadCard", "ClosePort"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind->name) + " read " + std::to_string(c.read) + " " + c.failing);
        use(*c.kind);
        reader().failCall(std::string(c.kind->name) + "_" + c.failing, c.read, 7);
        card_.m_strCardText = L"previous card";
        // A failed first read is no card on the reader; a failed second one a failed pass.
        EXPECT_EQ(read(), c.read == 1 ? Result::NoCard : Result::Failed);

        std::vector<std::string> expected;
        std::vector<LogLine> expectedLines;
        if (c.read == 2) {
            expected = wholeRead(*c.kind, true);
            expectedLines = {samLine(*c.kind, std::string(16, '0')), line(kInfo, *c.kind, u8"读卡成功")};
        }
        for (const char* suffix : c.calls)
            expected.push_back(*suffix ? std::string(c.kind->name) + "_" + suffix + "()" : c.kind->open);
        EXPECT_EQ(calls(), expected);
        // Only a failed card read of the first read comes after the identifier's line.
        if (c.read == 1 && std::string(c.failing) == "ReadCard")
            expectedLines.push_back(samLine(*c.kind, std::string(16, '0')));
        expectedLines.push_back(line(kWarn, *c.kind, c.message));
        EXPECT_EQ(lines(), expectedLines);
        EXPECT_EQ(card_.m_strCardText, L"previous card");  // a failure gives no text
        reader().failCall(std::string(c.kind->name) + "_" + c.failing, c.read, 0);
    }
}

TEST_F(PortRead, SamIdentifierIsLoggedAsHexOfEachByte) {
    const struct {
        unsigned char id[16];
        std::string hex;
    } cases[] = {
        {{}, std::string(16, '0')},
        {{0x0F, 0x10}, "f10" + std::string(14, '0')},
        {{0xAB, 0x05, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, "ab5ff" + std::string(12, '0') + "1"},
    };
    for (const Kind* k : kKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k->name) + " " + c.hex);
            use(*k);
            reader().setSamId(c.id);
            ASSERT_EQ(read(), Result::Read);
            const std::vector<LogLine> got = lines();
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got[0], samLine(*k, c.hex));
        }
    }
}

TEST_F(PortRead, ComSecondReadLogsTheRecordsMaskedUpToTheirFirstZeroByte) {
    use(kCom);
    // 张三 then zero: four nonzero bytes. The photo: 10 nonzero bytes, then zero.
    Record photo(kPhotoRecordSize, 0);
    std::memset(photo.data(), 0x33, 10);
    reader().placeCard(rawRecord(L"\x5f20\x4e09"), photo);
    ASSERT_EQ(read(), Result::Read);
    EXPECT_EQ(lines().back(), (LogLine{kInfo, "(QXIdCardImpl::readCOMdata) " + gbkFromUtf8(u8"COM读卡成功") +
                                                  " idcardDataA=****,idcardImageA =**********"}));

    // Records without any zero byte: one star per byte, never past the buffer.
    reader().placeCard(Record(kTextRecordSize, 0x41), Record(kPhotoRecordSize, 0xFF));
    ASSERT_EQ(read(), Result::Read);
    EXPECT_EQ(lines().back(), (LogLine{kInfo, "(QXIdCardImpl::readCOMdata) " + gbkFromUtf8(u8"COM读卡成功") +
                                                  " idcardDataA=" + std::string(kTextRecordSize, '*') +
                                                  ",idcardImageA =" + std::string(kPhotoRecordSize, '*')}));
}

TEST_F(PortRead, TheCardTextIsTheTextRecordsCharacters) {
    use(kUsb);
    reader().placeCard(rawRecord(L"AB\x5f20"), Record(kPhotoRecordSize, 1));
    ASSERT_EQ(read(), Result::Read);
    EXPECT_EQ(card_.m_strCardText, L"AB\x5f20");

    // No zero character at all: exactly 128 characters.
    reader().placeCard(Record(kTextRecordSize, 0x41), Record(kPhotoRecordSize, 1));
    ASSERT_EQ(read(), Result::Read);
    EXPECT_EQ(card_.m_strCardText, std::wstring(128, wchar_t(0x4141)));

    // A record whose first character is zero empties it.
    reader().placeCard(rawRecord(L""), Record(kPhotoRecordSize, 1));
    ASSERT_EQ(read(), Result::Read);
    EXPECT_EQ(card_.m_strCardText, L"");
}

TEST_F(PortRead, TheRecordsAreTheFirstReadsAndACardSwappedBetweenTheReadsIsChanged) {
    use(kHid);
    const Record text = residentRecord(), photo(kPhotoRecordSize, 0x77);
    reader().placeCard(text, photo);
    ASSERT_EQ(read(), Result::Read);
    EXPECT_EQ(bytesOf(card_.idcardData, kTextRecordSize), text);
    EXPECT_EQ(bytesOf(card_.idcardImage, kPhotoRecordSize), photo);
    EXPECT_EQ(card_.m_strCardText, residentText());

    // Another card once the first read has read this one: text or photo.
    const struct {
        const char* name;
        Record text, photo;
    } swaps[] = {{"other text", rawRecord(L"another card"), photo},
                 {"other photo", text, Record(kPhotoRecordSize, 0x78)}};
    for (const auto& s : swaps) {
        reader().placeCard(text, photo);
        reader().swapCardAfterFirstRead(s.text, s.photo);
        EXPECT_EQ(read(), Result::Changed) << s.name;
        EXPECT_EQ(bytesOf(card_.idcardData, kTextRecordSize), text) << s.name;
    }
}

TEST_F(PortRead, WithoutADetectedConnectionNoVendorCallIsMade) {
    ReaderLink undetected(vendor_, nullptr);
    EXPECT_EQ(undetected.connection(), PortType::None);
    EXPECT_EQ(undetected.read(card_), Result::Failed);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(lines().empty());
}
