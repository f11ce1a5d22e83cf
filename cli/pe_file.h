// pe_file.h - what a Windows program or DLL is, read from its bytes alone:
// the machine it is built for and the names it exports. Pure code, no
// Windows header, so a 32-bit program can check a 64-bit DLL (and the other
// way round) without loading it, and the reader is tested and fuzzed natively.
//
//   const PeFile pe = readPeFile(bytes.data(), bytes.size());
//   if (!pe.valid) { report pe.error; }
//   if (pe.machine == kPeMachineAmd64 && pe.exports("GetBmp")) ...
//
// Only the headers, the section table and the export directory are read;
// every offset is checked against the file's size, so a damaged or hostile
// file gives valid == false and a reason, never a read past its end.
#ifndef IDCARD_PE_FILE_H
#define IDCARD_PE_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace idcard {

// The machine field of the file header (IMAGE_FILE_MACHINE_*).
constexpr std::uint16_t kPeMachineI386 = 0x014c;
constexpr std::uint16_t kPeMachineAmd64 = 0x8664;
constexpr std::uint16_t kPeMachineArm64 = 0xaa64;

struct PeFile {
    bool valid = false;
    std::string error;           // why it is not valid: one phrase, e.g. "no PE header"
    std::uint16_t machine = 0;   // as the header says
    bool dll = false;            // IMAGE_FILE_DLL set
    std::vector<std::string> exportNames;  // the export directory's names, as stored (sorted in a sound file)

    bool exports(const std::string& name) const;
};

// Reads the headers and the export names of a PE file of `size` bytes.
PeFile readPeFile(const unsigned char* data, std::size_t size);

// "32-bit" (i386), "64-bit" (x86-64), "ARM64", or "" for another machine.
std::string peMachineBitness(std::uint16_t machine);

}  // namespace idcard

#endif
