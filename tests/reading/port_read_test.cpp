// port_read_test.cpp - the first and second read of each connection kind,
// driven on the reader object directly against the simulated reader: the
// vendor calls in order, every failed step with its line, the SAM text, and
// which buffers each read may touch.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QXIdCardImpl.h"
#include "core_module.h"
#include "scenario.h"

using namespace testsupport;

namespace {

const int kWarn = 2, kInfo = 4;

struct Kind {
    PortType type;
    const char* name;    // "USB", "COM", "HID"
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

class PortRead : public ::testing::Test {
protected:
    // One initialised reader object for the whole test, with every connection
    // answering and a card on the reader: the read operations of any kind can
    // be driven on it (a process holds one scenario).
    void SetUp() override {
        ScenarioOptions options;
        options.loadRecogn = false;
        scenario_ = std::make_unique<Scenario>(options);
        SimReader& r = reader();
        r.reset();
        r.setUsb(true);
        r.setHid(true);
        r.setComPorts({"COM3"});
        r.setSearchResult("COM3");
        r.placeCard(residentRecord(), Record(kPhotoRecordSize, 0x5A));
        pointLibraryAt(*scenario_);
        impl_ = std::make_unique<QXIdCardImpl>();
        ASSERT_EQ(impl_->Init(), 0);
        ASSERT_EQ(impl_->m_nPortType, PortType::Com);
    }
    // Drives the reads of `kind` from here on, with nothing logged yet.
    void use(const Kind& kind) {
        kind_ = &kind;
        scenario_->takeLog();
        reader().clearCallLog();
    }
    SimReader& reader() { return scenario_->reader(); }
    int firstRead() {
        QXIdCardImpl& o = *impl_;
        switch (kind_->type) {
        case PortType::Usb: return o.readUSBdata(o.idcardData, o.idcardImage);
        case PortType::Com: return o.readCOMdata(o.idcardData, o.idcardImage);
        default: return o.readHIDdata(o.idcardData, o.idcardImage);
        }
    }
    int secondRead() {
        QXIdCardImpl& o = *impl_;
        switch (kind_->type) {
        case PortType::Usb: return o.readUSBdata();
        case PortType::Com: return o.readCOMdata();
        default: return o.readHIDdata();
        }
    }
    // Calls and lines since the last look.
    std::vector<std::string> calls() {
        std::vector<std::string> log = reader().callLog();
        reader().clearCallLog();
        return log;
    }
    std::vector<LogLine> lines() { return scenario_->takeLog(); }

    const Kind* kind_ = nullptr;
    std::unique_ptr<Scenario> scenario_;
    std::unique_ptr<QXIdCardImpl> impl_;
};

}  // namespace

TEST_F(PortRead, EachKindOpensQueriesReadsAndClosesInOrder) {
    for (const Kind* k : kKinds) {
        SCOPED_TRACE(k->name);
        use(*k);
        const bool hid = k->type == PortType::Hid;

        ASSERT_EQ(firstRead(), 0);
        std::vector<std::string> expected = {k->open};
        if (hid) expected.push_back("HID_GetSAMStatus()");
        expected.push_back(call(*k, "GetSAMID"));
        expected.push_back(call(*k, "ReadCard"));
        expected.push_back(call(*k, "ClosePort"));
        EXPECT_EQ(calls(), expected);
        EXPECT_EQ(lines(), (std::vector<LogLine>{samLine(*k, std::string(16, '0')), line(kInfo, *k, u8"读卡成功")}));

        // The second read makes no SAM query; the HID status check is made again.
        ASSERT_EQ(secondRead(), 0);
        expected = {k->open};
        if (hid) expected.push_back("HID_GetSAMStatus()");
        expected.push_back(call(*k, "ReadCard"));
        expected.push_back(call(*k, "ClosePort"));
        EXPECT_EQ(calls(), expected);
        const std::vector<LogLine> second = lines();
        ASSERT_EQ(second.size(), 1u);
        if (k->type != PortType::Com) {
            EXPECT_EQ(second[0], line(kInfo, *k, u8"读卡成功"));
        }
    }
}

TEST_F(PortRead, EveryFailedStepLogsItsLineAndClosesOnlyAnOpenedPort) {
    struct Case {
        const Kind* kind;
        int read;            // 1 first, 2 second
        const char* failing; // entry point suffix, "OpenPort" etc.
        const char* message; // UTF-8, after the kind's name
        std::vector<const char*> calls;  // suffixes after the open; "" marks the open itself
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
        reader().failCall(std::string(c.kind->name) + "_" + c.failing, 0, 7);
        const std::wstring before = impl_->m_strCardText = L"previous card";
        EXPECT_EQ(c.read == 1 ? firstRead() : secondRead(), -1);

        std::vector<std::string> expected;
        for (const char* suffix : c.calls)
            expected.push_back(*suffix ? std::string(c.kind->name) + "_" + suffix + "()" : c.kind->open);
        EXPECT_EQ(calls(), expected);
        // Only a failed card read comes after the identifier's line.
        std::vector<LogLine> expectedLines;
        if (c.read == 1 && std::string(c.failing) == "ReadCard") expectedLines.push_back(samLine(*c.kind, std::string(16, '0')));
        expectedLines.push_back(line(kWarn, *c.kind, c.message));
        EXPECT_EQ(lines(), expectedLines);
        EXPECT_EQ(impl_->m_strCardText, before);  // a failure resets nothing
        reader().failCall(std::string(c.kind->name) + "_" + c.failing, 0, 0);
    }
}

TEST_F(PortRead, SamIdentifierIsLoggedAsHexOfEachByte) {
    const struct { unsigned char id[16]; std::string hex; } cases[] = {
        {{}, std::string(16, '0')},
        {{0x0F, 0x10}, "f10" + std::string(14, '0')},
        {{0xAB, 0x05, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, "ab5ff" + std::string(12, '0') + "1"},
    };
    for (const Kind* k : kKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k->name) + " " + c.hex);
            use(*k);
            reader().setSamId(c.id);
            ASSERT_EQ(firstRead(), 0);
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
    ASSERT_EQ(secondRead(), 0);
    EXPECT_EQ(lines(), (std::vector<LogLine>{{kInfo, "(QXIdCardImpl::readCOMdata) " + gbkFromUtf8(u8"COM读卡成功") +
                                                        " idcardDataA=****,idcardImageA =**********"}}));

    // Records without any zero byte: one star per byte, never past the buffer.
    reader().placeCard(Record(kTextRecordSize, 0x41), Record(kPhotoRecordSize, 0xFF));
    ASSERT_EQ(secondRead(), 0);
    EXPECT_EQ(lines(), (std::vector<LogLine>{{kInfo, "(QXIdCardImpl::readCOMdata) " + gbkFromUtf8(u8"COM读卡成功") +
                                                        " idcardDataA=" + std::string(kTextRecordSize, '*') +
                                                        ",idcardImageA =" + std::string(kPhotoRecordSize, '*')}}));
}

TEST_F(PortRead, SecondReadTurnsTheTextRecordIntoTheCardText) {
    use(kUsb);
    reader().placeCard(rawRecord(L"AB\x5f20"), Record(kPhotoRecordSize, 1));
    ASSERT_EQ(secondRead(), 0);
    EXPECT_EQ(impl_->m_strCardText, L"AB\x5f20");

    // No zero character at all: exactly 128 characters.
    reader().placeCard(Record(kTextRecordSize, 0x41), Record(kPhotoRecordSize, 1));
    ASSERT_EQ(secondRead(), 0);
    EXPECT_EQ(impl_->m_strCardText, std::wstring(128, wchar_t(0x4141)));

    // A record whose first character is zero empties it.
    reader().placeCard(rawRecord(L""), Record(kPhotoRecordSize, 1));
    ASSERT_EQ(secondRead(), 0);
    EXPECT_EQ(impl_->m_strCardText, L"");
}

TEST_F(PortRead, EachReadTouchesOnlyItsOwnBuffers) {
    use(kHid);
    const Record text = residentRecord(), photo(kPhotoRecordSize, 0x77);
    reader().placeCard(text, photo);

    // The first read fills the buffers it is given and leaves the card text alone.
    impl_->m_strCardText = L"untouched";
    ASSERT_EQ(firstRead(), 0);
    EXPECT_EQ(Record(impl_->idcardData, impl_->idcardData + kTextRecordSize), text);
    EXPECT_EQ(Record(impl_->idcardImage, impl_->idcardImage + kPhotoRecordSize), photo);
    EXPECT_EQ(impl_->m_strCardText, L"untouched");

    // The second read fills the A buffers and the text, not the first read's.
    std::memset(impl_->idcardData, 0xEE, kTextRecordSize);
    std::memset(impl_->idcardImage, 0xEE, kPhotoRecordSize);
    ASSERT_EQ(secondRead(), 0);
    EXPECT_EQ(Record(impl_->idcardDataA, impl_->idcardDataA + kTextRecordSize), text);
    EXPECT_EQ(Record(impl_->idcardImageA, impl_->idcardImageA + kPhotoRecordSize), photo);
    EXPECT_EQ(impl_->m_strCardText, residentText());
    EXPECT_EQ(Record(impl_->idcardData, impl_->idcardData + kTextRecordSize), Record(kTextRecordSize, 0xEE));
    EXPECT_EQ(Record(impl_->idcardImage, impl_->idcardImage + kPhotoRecordSize), Record(kPhotoRecordSize, 0xEE));

    // A failed second read keeps the previous card's text.
    reader().placeCard(rawRecord(L"another card"), photo);
    reader().failCall("HID_ReadCard", 0, 3);
    EXPECT_EQ(secondRead(), -1);
    EXPECT_EQ(impl_->m_strCardText, residentText());
}
