// dll_tables_test.cpp - what recogn.dll is as a file: a DLL for the machine
// of this build (i386 or x86-64, as this test program is) whose export table
// holds exactly the seven functions and which imports nothing but KERNEL32,
// the C runtime and the host's qx.dll (no MinGW runtime DLL); and every other
// program and DLL of the build is for that same machine.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "files.h"
#include "gbk.h"
#include "scenario.h"

using namespace testsupport;

namespace {

// This build's machine: the headers below are read in its layout.
#if defined(_WIN64)
const WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
#else
const WORD kMachine = IMAGE_FILE_MACHINE_I386;
#endif

// A PE file's image with helpers to follow relative virtual addresses.
class PeFile {
public:
    explicit PeFile(const std::string& bytes) : m_bytes(bytes) {}

    bool parse() {
        const IMAGE_DOS_HEADER* dos = at<IMAGE_DOS_HEADER>(0);
        if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
        m_nt = at<IMAGE_NT_HEADERS>(static_cast<std::size_t>(dos->e_lfanew));
        if (!m_nt || m_nt->Signature != IMAGE_NT_SIGNATURE) return false;
        m_sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
            reinterpret_cast<const char*>(&m_nt->OptionalHeader) + m_nt->FileHeader.SizeOfOptionalHeader);
        return true;
    }
    const IMAGE_NT_HEADERS& nt() const { return *m_nt; }

    // File offset of a relative virtual address, or 0 when no section holds it.
    std::size_t offsetOf(DWORD rva) const {
        for (WORD i = 0; i < m_nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& s = m_sections[i];
            const DWORD size = std::max(s.Misc.VirtualSize, s.SizeOfRawData);
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + size) return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return 0;
    }
    template <typename T>
    const T* at(std::size_t offset) const {
        return offset + sizeof(T) <= m_bytes.size() ? reinterpret_cast<const T*>(m_bytes.data() + offset) : nullptr;
    }
    std::string text(DWORD rva) const {
        const std::size_t offset = offsetOf(rva);
        if (offset == 0 || offset >= m_bytes.size()) return std::string();
        return std::string(m_bytes.c_str() + offset);
    }
    const IMAGE_DATA_DIRECTORY& directory(int index) const { return m_nt->OptionalHeader.DataDirectory[index]; }

private:
    const std::string& m_bytes;
    const IMAGE_NT_HEADERS* m_nt = nullptr;
    const IMAGE_SECTION_HEADER* m_sections = nullptr;
};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class RecognFile : public ::testing::Test {
protected:
    void SetUp() override {
        bytes_ = readFile(ansi(programDirectory() + L"\\recogn.dll"));
        ASSERT_FALSE(bytes_.empty()) << "recogn.dll not found beside the test program";
        ASSERT_TRUE(pe_.parse()) << "not a PE file";
    }
    std::string bytes_;
    PeFile pe_{bytes_};
};

}  // namespace

TEST_F(RecognFile, IsADllForThisBuildsMachine) {
    EXPECT_EQ(pe_.nt().FileHeader.Machine, kMachine);
    // The optional header's layout (PE32 or PE32+) follows the machine.
    ASSERT_EQ(pe_.nt().OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR_MAGIC);
    EXPECT_TRUE(pe_.nt().FileHeader.Characteristics & IMAGE_FILE_DLL);
}

TEST_F(RecognFile, ExportsExactlyTheSevenFunctionsUndecorated) {
    const IMAGE_DATA_DIRECTORY& dir = pe_.directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    const IMAGE_EXPORT_DIRECTORY* exports = pe_.at<IMAGE_EXPORT_DIRECTORY>(pe_.offsetOf(dir.VirtualAddress));
    ASSERT_NE(exports, nullptr);
    EXPECT_EQ(exports->NumberOfFunctions, 7u);
    std::set<std::string> names;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const DWORD* nameRva = pe_.at<DWORD>(pe_.offsetOf(exports->AddressOfNames) + 4 * i);
        ASSERT_NE(nameRva, nullptr);
        names.insert(pe_.text(*nameRva));
    }
    const std::set<std::string> expected = {"InitIdCard",  "DeinitIdCard",   "DiscernIdCard", "StopIdCardDiscern",
                                            "ReadIdCard", "GetIdCardPhoto", "GetIdCardData"};
    EXPECT_EQ(names, expected);
}

TEST_F(RecognFile, ImportsOnlyKernel32TheCRuntimeAndQx) {
    const IMAGE_DATA_DIRECTORY& dir = pe_.directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    std::set<std::string> dlls;
    for (std::size_t offset = pe_.offsetOf(dir.VirtualAddress);; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const IMAGE_IMPORT_DESCRIPTOR* d = pe_.at<IMAGE_IMPORT_DESCRIPTOR>(offset);
        ASSERT_NE(d, nullptr);
        if (d->Name == 0) break;
        dlls.insert(upper(pe_.text(d->Name)));
    }
    EXPECT_EQ(dlls, (std::set<std::string>{"KERNEL32.DLL", "MSVCRT.DLL", "QX.DLL"}));
}

// A 64-bit host cannot load a 32-bit DLL, nor the other way round: every
// program and DLL that goes with recogn.dll is built for the same machine.
class BuildFile : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(BuildFile, IsForThisBuildsMachine) {
    const std::string bytes = readFile(ansi(programDirectory() + L"\\" + GetParam()));
    ASSERT_FALSE(bytes.empty()) << "not found beside the test program";
    PeFile pe(bytes);
    ASSERT_TRUE(pe.parse()) << "not a PE file";
    EXPECT_EQ(pe.nt().FileHeader.Machine, kMachine);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, BuildFile,
                         ::testing::Values(L"qx.dll", L"trendcote.dll", L"WltRS.dll", L"idcard.exe"));
