// reader_object_test.cpp - what the exports cannot reach, on the reader
// object itself (linked from recogn_core, initialised in a scenario folder):
// a worker thread that cannot be created, and foreign card texts too short
// to reach the foreign decoder through a card pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QXIdCardImpl.h"
#include "card_helpers.h"
#include "core_module.h"
#include "thread_factory.h"

using namespace cardtest;
using testsupport::ForeignFields;

namespace {

HANDLE WINAPI failingCreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

DWORD WINAPI failingResumeThread(HANDLE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return static_cast<DWORD>(-1);
}

ScenarioOptions vendorOnly() {
    ScenarioOptions o;
    o.recogn = false;
    o.loadRecogn = false;
    o.qx = false;  // this program's own qx.dll, from bin, takes the log
    return o;
}

class ReaderObject : public ::testing::Test {
protected:
    void SetUp() override {
        scenario.reader().setUsb(true);
        testsupport::pointLibraryAt(scenario);
        ASSERT_EQ(impl.Init(), 0);
        log.forget();
    }
    void TearDown() override { impl.StopIdCard(); }

    Field field(int index) {
        char buffer[512];
        std::memset(buffer, 0x5a, sizeof buffer);
        const int n = impl.IdCardGetData(index, buffer);
        return {n, n > 0 ? std::string(buffer) : std::string()};
    }

    Scenario scenario{vendorOnly()};
    QXIdCardImpl impl;
    LogBook log;
};

// A worker thread that cannot be made, or made but not started: the start
// fails with its line, and nothing is left for a stop to wait on.
struct ThreadFailureCase {
    const char* name;
    CreateThreadFn create;
    ResumeThreadFn resume;
};
void PrintTo(const ThreadFailureCase& c, std::ostream* os) { *os << c.name; }

class ThreadFailure : public ReaderObject, public ::testing::WithParamInterface<ThreadFailureCase> {};

TEST_P(ThreadFailure, StartFailsCleanly) {
    const CreateThreadFn savedCreate = g_pfnCreateThread;
    const ResumeThreadFn savedResume = g_pfnResumeThread;
    g_pfnCreateThread = GetParam().create;
    g_pfnResumeThread = GetParam().resume;
    const int result = impl.StartIdCard(&Notifications::onCard, 5);
    g_pfnCreateThread = savedCreate;
    g_pfnResumeThread = savedResume;

    EXPECT_EQ(result, -1);
    EXPECT_EQ(impl.m_hThread, nullptr);
    EXPECT_FALSE(QXIdCardImpl::onWorkerThread());
    EXPECT_EQ(log.lines(), std::vector<LogLine>{tagged(kWarn, kTagStart, "create thread failed")});
    EXPECT_EQ(impl.StopIdCard(), -1);
    EXPECT_EQ(impl.IdCardRead(), -1);  // not refused: a pass runs (no card) and fails
    EXPECT_TRUE(log.containing("idcard is already start").empty());

    // Once threads can be made again, starting works.
    EXPECT_EQ(impl.StartIdCard(&Notifications::onCard, 5), 0);
    EXPECT_NE(impl.m_hThread, nullptr);
    EXPECT_EQ(impl.StopIdCard(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadFailure,
                         ::testing::Values(ThreadFailureCase{"NotCreated", &failingCreateThread, &ResumeThread},
                                           ThreadFailureCase{"NotResumed", &CreateThread, &failingResumeThread}),
                         [](const ::testing::TestParamInfo<ThreadFailureCase>& info) {
                             return std::string(info.param.name);
                         });

// The foreign decoder on a text the card pass would not give it.
class ShortForeignText : public ReaderObject {
protected:
    int decode(const std::wstring& text) {
        impl.m_strCardText = text;
        impl.m_bForceReport = true;
        return impl.getGetForiIdCardInfo(impl.idcardImage);
    }
};

TEST_F(ShortForeignText, HundredCharactersKeepTheLaterGroupsOfTheCardBefore) {
    ASSERT_EQ(decode(testsupport::foreignText()), 0);
    ForeignFields other;
    other.enName = L"DOE,JANE";
    other.sex = L"2";
    other.number = L"CAN110079010101";
    other.nationality = L"CAN";
    other.cnName = L"\x674e\x56db";  // 李四
    other.validFrom = L"20210203";
    ASSERT_EQ(decode(testsupport::foreignText(other).substr(0, 100)), 0);

    const std::vector<Field> expected = {
        present("DOE"), present("JANE"), present(gbkFemale()), present("CAN110079010101"), present("CAN"),
        presentW(L"\x674e\x56db"), present("2021"), present("02"), empty(),
        // From here on the text is too short: the first card's values stay.
        present("2031"), present("11"), present("20"), present("1986"), present("04"), present("17"),
        present("01"), present("1100"), present("I")};
    for (int index = 1; index <= 18; ++index) EXPECT_EQ(field(index), expected[index - 1]) << index;
}

TEST_F(ShortForeignText, SixtyCharactersGiveTheNameAndOtherSex) {
    ASSERT_EQ(decode(testsupport::foreignText()), 0);
    ASSERT_EQ(decode(testsupport::foreignText().substr(0, 60)), 0);
    EXPECT_EQ(field(RECOGN_FOR_EN_NAME_PART1), present("SMITH"));
    EXPECT_EQ(field(RECOGN_FOR_SEX), present(gbkOther()));
    EXPECT_EQ(field(RECOGN_FOR_CARD_NUMBER), empty());
    EXPECT_EQ(field(RECOGN_FOR_NATIONALITY), present("USA"));  // kept
}

TEST_F(ShortForeignText, FiftyNineCharactersChangeNothing) {
    ASSERT_EQ(decode(testsupport::foreignText()), 0);
    log.forget();
    ForeignFields other;
    other.enName = L"DOE,JANE";
    EXPECT_EQ(decode(testsupport::foreignText(other).substr(0, 59)), -1);
    EXPECT_EQ(field(RECOGN_FOR_EN_NAME_PART1), present("SMITH"));
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
