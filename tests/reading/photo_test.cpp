// photo_test.cpp - the photo's way: record -> "zp.wlt" -> "zp.bmp" (getPic,
// of the photo files) -> a whitened bitmap the host owns (GetIdCardPhoto).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "photo_files.h"
#include "qx_capture.h"
#include "scenario.h"

using namespace testsupport;
using bmpfixture::Pixels;
using bmpfixture::Rgb;

namespace {

const int kWarn = 2, kInfo = 4;

Record samplePhoto(Scenario& s) {
    Record text, photo;
    EXPECT_TRUE(s.reader().buildCardFile(sourcePath("sim/cards/resident.ini"), text, photo));
    return photo;
}

// getPic of the photo files, with the scenario's vendor libraries loaded.
class PhotoWrite : public ::testing::Test {
protected:
    void SetUp() override {
        ScenarioOptions options;
        options.loadRecogn = false;
        scenario_ = std::make_unique<Scenario>(options);
        scenario_->reader().reset();
        ASSERT_EQ(vendor_.load(scenario_->dir()), nullptr);
        files_ = std::make_unique<PhotoFiles>(vendor_);
        photo_ = samplePhoto(*scenario_);
        ASSERT_EQ(photo_.size(), static_cast<size_t>(kPhotoRecordSize));
        scenario_->takeLog();
    }
    int getPic() { return files_->getPic(photo_.data(), scenario_->tempDir().c_str()); }
    std::string wltPath() const { return scenario_->tempPath("zp.wlt"); }

    std::unique_ptr<Scenario> scenario_;
    VendorCalls vendor_;
    std::unique_ptr<PhotoFiles> files_;
    Record photo_;
};

// GetIdCardPhoto through the export, on an initialised library.
class PhotoRetrieval : public ::testing::Test {
protected:
    void SetUp() override {
        scenario_ = std::make_unique<Scenario>();
        scenario_->reader().reset();
        scenario_->reader().setUsb(true);
        ASSERT_EQ(api().InitIdCard(), 0);
        scenario_->takeLog();
    }
    void TearDown() override {
        if (scenario_ && scenario_->recognModule()) api().DeinitIdCard();
    }
    const RecognApi& api() const { return scenario_->api(); }
    std::string bmpPath() const { return scenario_->tempPath("zp.bmp"); }
    // A card whose photo step makes exactly this zp.bmp: only a bitmap the
    // current card's photo step made is served.
    void writeBmp(const std::string& bytes) {
        scenario_->wlt().setOutput(bytes);
        scenario_->reader().placeCard(residentRecord(), Record(kPhotoRecordSize, 0));
        ASSERT_EQ(api().ReadIdCard(), 0);
        ASSERT_EQ(scenario_->readTemp("zp.bmp"), bytes);
        scenario_->takeLog();
    }

    // GetIdCardPhoto's bitmap as pixels; the bitmap is deleted.
    Pixels photoPixels() {
        HBITMAP bitmap = api().GetIdCardPhoto();
        Pixels p;
        EXPECT_TRUE(bmpfixture::readBitmap(bitmap, p));
        EXPECT_TRUE(DeleteObject(bitmap));
        return p;
    }
    std::pair<int, int> imageCounts() {
        int loads = 0, releases = 0;
        auto counts = reinterpret_cast<decltype(&qxGetImageCounts)>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("qx.dll"), "qxGetImageCounts")));
        if (counts) counts(&loads, &releases);
        return {loads, releases};
    }

    std::unique_ptr<Scenario> scenario_;
};

}  // namespace

TEST_F(PhotoWrite, WritesTheRecordAsItIsThenAsksForTheBitmap) {
    ASSERT_EQ(getPic(), 0);
    EXPECT_EQ(scenario_->readTemp("zp.wlt"), std::string(photo_.begin(), photo_.end()));
    EXPECT_TRUE(scenario_->tempExists("zp.bmp"));
    EXPECT_EQ(scenario_->wlt().callLog(), std::vector<std::string>{"GetBmp(" + wltPath() + ",1)=1"});
    EXPECT_TRUE(scenario_->takeLog().empty());

    // Every write replaces the file whole.
    photo_.assign(kPhotoRecordSize, 0x11);
    getPic();
    EXPECT_EQ(scenario_->readTemp("zp.wlt"), std::string(kPhotoRecordSize, 0x11));
}

TEST_F(PhotoWrite, SecondModeIsTriedOnlyAfterTheFirstFails) {
    // A mode given 1 decodes for real; any other value is returned as it is.
    const struct { int mode1, mode2; int result; size_t calls; } cases[] = {
        {0, 1, 0, 2},    // mode 1 fails, mode 2 decodes: success
        {-3, -3, -1, 2}, // both fail
        {1, -3, 0, 1},   // mode 1 succeeds: mode 2 never asked
        {2, 1, 0, 2},    // only 1 means success
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode 1 gives " + std::to_string(c.mode1) + ", mode 2 gives " + std::to_string(c.mode2));
        scenario_->wlt().reset();
        if (c.mode1 != 1) scenario_->wlt().setResult(1, c.mode1);
        if (c.mode2 != 1) scenario_->wlt().setResult(2, c.mode2);
        EXPECT_EQ(getPic(), c.result);
        const std::vector<std::string> calls = scenario_->wlt().callLog();
        ASSERT_EQ(calls.size(), c.calls);
        EXPECT_EQ(calls[0], "GetBmp(" + wltPath() + ",1)=" + std::to_string(c.mode1));
        if (c.calls == 2) {
            EXPECT_EQ(calls[1], "GetBmp(" + wltPath() + ",2)=" + std::to_string(c.mode2));
        }
        EXPECT_TRUE(scenario_->takeLog().empty());  // the decoder logs the failure, not getPic
    }
}

TEST_F(PhotoWrite, RefusalsAndTheirLines) {
    EXPECT_EQ(files_->getPic(photo_.data(), nullptr), -1);
    EXPECT_TRUE(scenario_->takeLog().empty());

    const std::string missing = scenario_->tempDir() + "no such folder\\";
    EXPECT_EQ(files_->getPic(photo_.data(), missing.c_str()), -1);
    EXPECT_EQ(scenario_->takeLog(),
              (std::vector<LogLine>{{kInfo, "(QXIdCardImpl::getPic) fopen failed!  " + missing + "zp.wlt"}}));

    // A folder whose name leaves no room for the file name: refused, no overrun.
    const std::string tooLong = "C:\\" + std::string(250, 'd') + "\\";
    EXPECT_EQ(files_->getPic(photo_.data(), tooLong.c_str()), -1);
    const std::vector<LogLine> lines = scenario_->takeLog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, kInfo);
    EXPECT_EQ(lines[0].text.rfind("(QXIdCardImpl::getPic) fopen failed! ", 0), 0u) << lines[0].text;
    // (Without the decoder's entry point: init_test's PhotoDecoderWithoutGetBmpIsAccepted.)
}

TEST_F(PhotoWrite, AnEarlierBitmapNeverPassesForThisCards) {
    ASSERT_EQ(getPic(), 0);
    const std::string bmp = scenario_->tempPath("zp.bmp");
    ASSERT_TRUE(fileExists(bmp));
    scenario_->takeLog();

    // The decoder claims success without writing: the old bitmap is gone first.
    scenario_->wlt().setResult(1, 1);
    EXPECT_EQ(getPic(), -1);
    EXPECT_FALSE(fileExists(bmp));
    EXPECT_EQ(scenario_->takeLog(),
              (std::vector<LogLine>{{kWarn, "(QXIdCardImpl::getPic)id card image not exist! " + bmp}}));

    // An old bitmap that cannot be removed (another program holds it open).
    scenario_->wlt().reset();
    ASSERT_EQ(getPic(), 0);
    scenario_->takeLog();
    HANDLE held = CreateFileA(bmp.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(getPic(), -1);
    CloseHandle(held);
    EXPECT_EQ(scenario_->takeLog(), (std::vector<LogLine>{{kWarn, "(QXIdCardImpl::getPic) delete failed!  " + bmp}}));
}

TEST_F(PhotoWrite, AWriteThatFailsPartWayIsAFailure) {
    // A stream opened for reading takes no byte: the very first write fails.
    ASSERT_TRUE(writeFile(wltPath(), "old"));
    std::FILE* readOnly = std::fopen(wltPath().c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(writePhotoRecord(readOnly, photo_.data()));

    std::FILE* file = std::fopen(wltPath().c_str(), "wb+");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(writePhotoRecord(file, photo_.data()));
    EXPECT_EQ(scenario_->readTemp("zp.wlt"), std::string(photo_.begin(), photo_.end()));
}

// The photo step itself, handed a stream that refuses its bytes (as a full
// disk would): a failure with its own line, and no decoder call on the half
// written record.
std::FILE* openForReadingOnly(const char* name, const char*) {
    if (std::FILE* create = std::fopen(name, "ab")) std::fclose(create);
    return std::fopen(name, "rb");
}

TEST_F(PhotoWrite, ThePhotoStepReportsARecordThatCouldNotBeWritten) {
    g_pfnOpenPhotoFile = &openForReadingOnly;
    const int result = getPic();
    g_pfnOpenPhotoFile = &std::fopen;
    EXPECT_EQ(result, -1);
    EXPECT_EQ(scenario_->takeLog(),
              (std::vector<LogLine>{{kWarn, "(QXIdCardImpl::getPic) write failed!  " + wltPath()}}));
    EXPECT_TRUE(scenario_->wlt().callLog().empty()) << "the decoder was asked for a half-written record";
}

TEST_F(PhotoRetrieval, MissingOrUnreadableFileGivesNull) {
    EXPECT_EQ(api().GetIdCardPhoto(), nullptr);
    EXPECT_EQ(scenario_->takeLog(),
              (std::vector<LogLine>{{kWarn, "(QXIdCardImpl::IdCardGetPhoto)id card image not exist! " + bmpPath()}}));

    writeBmp("BM not really a bitmap");
    EXPECT_EQ(api().GetIdCardPhoto(), nullptr);
    EXPECT_EQ(scenario_->takeLog(),
              (std::vector<LogLine>{{kWarn, "(QXIdCardImpl::IdCardGetPhoto) load idcard image failed " + bmpPath()}}));
}

TEST_F(PhotoRetrieval, WhiteningTurnsPixelsAbove240PureWhite) {
    // 3 x 2 pixels: rows of 9 bytes padded to 12, so the row step matters.
    Pixels in;
    in.width = 3;
    in.height = 2;
    in.rgb = {{241, 241, 241}, {240, 255, 255}, {255, 255, 241},
              {250, 245, 243}, {10, 20, 30},    {241, 240, 241}};
    writeBmp(bmpfixture::bmp24(in));
    const Pixels out = photoPixels();
    ASSERT_EQ(out.width, 3);
    ASSERT_EQ(out.height, 2);
    const std::vector<Rgb> expected = {{255, 255, 255}, {240, 255, 255}, {255, 255, 255},
                                       {255, 255, 255}, {10, 20, 30},    {241, 240, 241}};
    EXPECT_EQ(out.rgb, expected);
}

TEST_F(PhotoRetrieval, WhiteningOfOneBytePixelsLooksAtEachByte) {
    writeBmp(bmpfixture::bmp8Grey(5, 1, {241, 240, 255, 0, 250}));
    const Pixels out = photoPixels();
    ASSERT_EQ(out.width, 5);
    const std::vector<Rgb> expected = {{255, 255, 255}, {240, 240, 240}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}};
    EXPECT_EQ(out.rgb, expected);
}

TEST_F(PhotoRetrieval, EveryCallMakesANewBitmapAndReleasesItsImage) {
    Pixels in;
    in.width = in.height = 2;
    in.rgb.assign(4, Rgb{1, 2, 3});
    writeBmp(bmpfixture::bmp24(in));
    const auto before = imageCounts();
    HBITMAP a = api().GetIdCardPhoto();
    HBITMAP b = api().GetIdCardPhoto();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_TRUE(DeleteObject(b));
    const auto after = imageCounts();
    EXPECT_EQ(after.first - before.first, 2);
    EXPECT_EQ(after.second - before.second, 2);
}

TEST_F(PhotoRetrieval, SampleCardPhotoRoundTripsWithAPureWhiteBackground) {
    ASSERT_EQ(scenario_->reader().loadCardFile(sourcePath("sim/cards/resident.ini")), 0);
    scenario_->reader().setUsb(true);
    Record text, photo;
    ASSERT_TRUE(scenario_->reader().buildCardFile(sourcePath("sim/cards/resident.ini"), text, photo));
    ASSERT_EQ(api().ReadIdCard(), 0);
    EXPECT_EQ(scenario_->readTemp("zp.wlt"), std::string(photo.begin(), photo.end()));

    Pixels file;
    ASSERT_TRUE(bmpfixture::parseBmp24(scenario_->readTemp("zp.bmp"), file));
    ASSERT_EQ(file.width, 102);
    ASSERT_EQ(file.height, 126);
    const Rgb white{255, 255, 255};
    ASSERT_FALSE(file.at(0, 0) == white) << "the sample background is near-white, not white";

    const Pixels shown = photoPixels();
    ASSERT_EQ(shown.width, 102);
    ASSERT_EQ(shown.height, 126);
    int whitened = 0, kept = 0;
    for (int y = 0; y < file.height; ++y) {
        for (int x = 0; x < file.width; ++x) {
            const Rgb f = file.at(x, y);
            const bool nearWhite = f.r > 240 && f.g > 240 && f.b > 240;
            ASSERT_EQ(shown.at(x, y), nearWhite ? white : f) << "pixel " << x << "," << y;
            ++(nearWhite ? whitened : kept);
        }
    }
    EXPECT_GT(whitened, 1000);  // the background
    EXPECT_GT(kept, 1000);      // the portrait
    EXPECT_TRUE(shown.at(0, 0) == white);

    // Taking the card away empties the fields, not the photo.
    scenario_->reader().removeCard();
    EXPECT_EQ(api().ReadIdCard(), -1);
    HBITMAP last = api().GetIdCardPhoto();
    EXPECT_NE(last, nullptr);
    DeleteObject(last);
}

