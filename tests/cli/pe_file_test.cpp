// pe_file_test.cpp - the PE reader on small images made here (32-bit and
// 64-bit DLLs with export names), every truncation and damage of them, and
// the verdict on the maker's two libraries built on it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exit_codes.h"
#include "pe_file.h"
#include "vendor_check.h"

namespace {

using namespace idcard;

struct Image {
    std::uint16_t machine = kPeMachineI386;
    bool dll = true;
    std::vector<std::string> exports;
};

void put16(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16);
}

// A PE file as a linker lays it out: DOS header, PE header, optional header
// (PE32, or PE32+ for a 64-bit machine), one section at RVA 0x1000 and file
// offset 0x200 holding the export directory, its name table and the names.
std::vector<unsigned char> peImage(const Image& spec) {
    const bool plus = spec.machine != kPeMachineI386;
    const std::size_t optionalSize = plus ? 240 : 224;
    const std::size_t nt = 64, optional = nt + 24, sectionTable = optional + optionalSize;
    const std::uint32_t rva = 0x1000, raw = 0x200;
    std::vector<unsigned char> data;
    const std::size_t namesTable = 40;
    std::size_t strings = namesTable + 4 * spec.exports.size();
    std::vector<std::uint32_t> nameRvas;
    std::vector<unsigned char> section(strings);
    for (const std::string& name : spec.exports) {
        nameRvas.push_back(rva + static_cast<std::uint32_t>(section.size()));
        section.insert(section.end(), name.begin(), name.end());
        section.push_back(0);
    }
    put32(section, 24, static_cast<std::uint32_t>(spec.exports.size()));
    put32(section, 32, rva + static_cast<std::uint32_t>(namesTable));
    for (std::size_t i = 0; i < nameRvas.size(); ++i) put32(section, namesTable + 4 * i, nameRvas[i]);

    std::vector<unsigned char> b(raw + section.size(), 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 60, static_cast<std::uint32_t>(nt));
    std::memcpy(&b[nt], "PE\0\0", 4);
    put16(b, nt + 4, spec.machine);
    put16(b, nt + 6, 1);
    put16(b, nt + 20, static_cast<std::uint32_t>(optionalSize));
    put16(b, nt + 22, spec.dll ? 0x2102 : 0x0102);
    put16(b, optional, plus ? 0x20b : 0x10b);
    const std::size_t directories = optional + (plus ? 112 : 96);
    put32(b, directories - 4, 16);
    put32(b, directories, spec.exports.empty() ? 0 : rva);
    put32(b, directories + 4, static_cast<std::uint32_t>(section.size()));
    std::memcpy(&b[sectionTable], ".edata\0\0", 8);
    put32(b, sectionTable + 8, static_cast<std::uint32_t>(section.size()));
    put32(b, sectionTable + 12, rva);
    put32(b, sectionTable + 16, static_cast<std::uint32_t>(section.size()));
    put32(b, sectionTable + 20, raw);
    std::memcpy(&b[raw], section.data(), section.size());
    return b;
}

PeFile read(const std::vector<unsigned char>& b) { return readPeFile(b.data(), b.size()); }

TEST(PeFile, MachineKindAndExportNames) {
    for (std::uint16_t machine : {kPeMachineI386, kPeMachineAmd64, kPeMachineArm64}) {
        SCOPED_TRACE(machine);
        const PeFile pe = read(peImage({machine, true, {"GetBmp", "USB_OpenPort", "HID_ReadCard"}}));
        ASSERT_TRUE(pe.valid) << pe.error;
        EXPECT_EQ(pe.machine, machine);
        EXPECT_TRUE(pe.dll);
        EXPECT_EQ(pe.exportNames, (std::vector<std::string>{"GetBmp", "USB_OpenPort", "HID_ReadCard"}));
        EXPECT_TRUE(pe.exports("USB_OpenPort"));
        EXPECT_FALSE(pe.exports("USB_OpenPor"));
    }
    const PeFile program = read(peImage({kPeMachineAmd64, false, {}}));
    ASSERT_TRUE(program.valid) << program.error;
    EXPECT_FALSE(program.dll);
    EXPECT_TRUE(program.exportNames.empty());
}

// Every prefix of a file is a file that someone may hand over (a copy cut
// short): the reader refuses it or reads what it holds, never past its end
// (the sanitizer build would stop at the first byte too far).
TEST(PeFile, EveryTruncationIsRefusedOrReadWithinItsBytes) {
    const std::vector<unsigned char> whole = peImage({kPeMachineAmd64, true, {"GetBmp", "GetTextInfo"}});
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const PeFile pe = read(cut);
        EXPECT_FALSE(pe.valid && pe.exportNames.size() == 2) << size;  // the last name's zero is the last byte
        if (!pe.valid) {
            EXPECT_FALSE(pe.error.empty()) << size;
        }
    }
}

struct Damage {
    const char* what;
    std::size_t at;      // offset to overwrite with value (4 bytes)
    std::uint32_t value;
    const char* errorPart;
};

TEST(PeFile, DamagedHeadersAndTablesAreRefused) {
    const std::vector<unsigned char> good = peImage({kPeMachineI386, true, {"GetBmp"}});
    const std::size_t nt = 64, optional = nt + 24, table = optional + 224;
    const Damage cases[] = {
        {"no MZ", 0, 0x4d5a0000, "no MZ header"},
        {"PE header past the end", 60, 0x7ffffff0, "no PE header"},
        {"PE header offset wraps", 60, 0xfffffffc, "no PE header"},
        {"no PE signature", nt, 0x00004551, "no PE header"},
        {"unknown optional header", optional, 0x0000010c, "optional header"},
        {"optional header past the end", nt + 20, 0x2102ff00, "optional header"},
        {"too many sections", nt + 4, 0x0400014c, "too many sections"},
        {"export directory outside every section", optional + 96, 0x00900000, "export directory"},
        {"name table outside the file", 0x200 + 32, 0x00100000, "name table"},
        {"name outside the file", 0x200 + 40, 0x7fffffff, "export name"},
        {"section data past the end", table + 20, 0x7ffffff0, "export directory"},
        {"huge name count", 0x200 + 24, 0x00ffffff, "too many export names"},
        {"name table runs past the end", 0x200 + 24, 1000, "name table outside the file"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> b = good;
        put32(b, c.at, c.value);
        const PeFile pe = read(b);
        EXPECT_FALSE(pe.valid);
        EXPECT_NE(pe.error.find(c.errorPart), std::string::npos) << pe.error;
        EXPECT_TRUE(pe.exportNames.empty());
    }
    // A name whose zero is missing: the last byte of the file made non-zero.
    std::vector<unsigned char> b = good;
    b.back() = 'x';
    EXPECT_FALSE(read(b).valid);
}

// ---------------------------------------------------------------- the maker's libraries

std::vector<std::string> readerExports() { return requiredVendorEntryPoints("trendcote.dll"); }

VendorFile vendor(const char* name, std::uint16_t machine, std::vector<std::string> exports, bool dll = true) {
    VendorFile f;
    f.name = name;
    f.present = true;
    f.pe = read(peImage({machine, dll, std::move(exports)}));
    return f;
}
VendorFile absent(const char* name) {
    VendorFile f;
    f.name = name;
    return f;
}

struct VendorCase {
    const char* what;
    VendorFile reader, decoder;
    int exitCode;
    const char* arch;
    const char* messagePart;
};

TEST(VendorCheck, VerdictOnTheTwoLibraries) {
    std::vector<std::string> readerLacking = readerExports();
    readerLacking.erase(readerLacking.begin() + 3);  // HID_ClosePort
    VendorFile damaged = absent("WltRS.dll");
    damaged.present = true;
    damaged.pe = readPeFile(reinterpret_cast<const unsigned char*>("MZ"), 2);
    const VendorCase cases[] = {
        {"both 32-bit", vendor("trendcote.dll", kPeMachineI386, readerExports()),
         vendor("WltRS.dll", kPeMachineI386, {"GetBmp"}), kExitOk, "x86", "x86: trendcote.dll and WltRS.dll in F are 32-bit"},
        {"both 64-bit, more exports", vendor("trendcote.dll", kPeMachineAmd64, [] { auto e = readerExports(); e.push_back("GetPic"); return e; }()),
         vendor("WltRS.dll", kPeMachineAmd64, {"GetBmp", "Other"}), kExitOk, "x64", "(the x64 service takes them)"},
        {"reader missing", absent("trendcote.dll"), vendor("WltRS.dll", kPeMachineI386, {"GetBmp"}), kExitLibraryMissing,
         "", "trendcote.dll is missing in F"},
        {"decoder missing", vendor("trendcote.dll", kPeMachineI386, readerExports()), absent("WltRS.dll"),
         kExitLibraryMissing, "", "WltRS.dll is missing in F"},
        {"mixed bitness", vendor("trendcote.dll", kPeMachineI386, readerExports()),
         vendor("WltRS.dll", kPeMachineAmd64, {"GetBmp"}), kExitVendorBitness, "",
         "trendcote.dll in F is 32-bit and WltRS.dll 64-bit"},
        {"ARM64", vendor("trendcote.dll", kPeMachineArm64, readerExports()),
         vendor("WltRS.dll", kPeMachineArm64, {"GetBmp"}), kExitVendorBitness, "", "an ARM64 DLL"},
        {"another machine", vendor("trendcote.dll", 0x01c4, readerExports()),
         vendor("WltRS.dll", 0x01c4, {"GetBmp"}), kExitVendorBitness, "", "a DLL for another machine"},
        {"a program", vendor("trendcote.dll", kPeMachineI386, readerExports(), false),
         vendor("WltRS.dll", kPeMachineI386, {"GetBmp"}), kExitVendorUnusable, "", "is a program, not a DLL"},
        {"damaged", vendor("trendcote.dll", kPeMachineI386, readerExports()), damaged, kExitVendorUnusable, "",
         "WltRS.dll in F is not a Windows program or DLL"},
        {"reader lacks an entry point", vendor("trendcote.dll", kPeMachineI386, readerLacking),
         vendor("WltRS.dll", kPeMachineI386, {"GetBmp"}), kExitVendorUnusable, "", "lacks HID_ClosePort, which"},
        {"decoder lacks GetBmp", vendor("trendcote.dll", kPeMachineAmd64, readerExports()),
         vendor("WltRS.dll", kPeMachineAmd64, {"GetBMP"}), kExitVendorUnusable, "", "WltRS.dll in F lacks GetBmp"},
    };
    for (const VendorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const VendorCheck check = checkVendorLibraries("F", c.reader, c.decoder);
        EXPECT_EQ(check.exitCode, c.exitCode);
        EXPECT_EQ(check.arch, c.arch);
        EXPECT_NE(check.message.find(c.messagePart), std::string::npos) << check.message;
    }
}

}  // namespace
