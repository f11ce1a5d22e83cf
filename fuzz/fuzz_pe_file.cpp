// fuzz_pe_file.cpp - any bytes as a maker's library handed to the installer's
// check: the PE reader never reads past them, a valid reading names only
// names within them, and the verdict on two such files is one of its codes
// with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "exit_codes.h"
#include "pe_file.h"
#include "vendor_check.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace idcard;
    const PeFile pe = readPeFile(data, size);
    check(pe.valid || !pe.error.empty());
    std::size_t names = 0;
    for (const std::string& name : pe.exportNames) names += name.size() + 1;
    check(names <= size);
    // The same file as both libraries: the verdict is one of the check's codes.
    VendorFile reader{"trendcote.dll", true, pe};
    VendorFile decoder{"WltRS.dll", true, pe};
    const VendorCheck verdict = checkVendorLibraries("F", reader, decoder);
    check(verdict.exitCode == kExitOk || verdict.exitCode == kExitVendorBitness ||
          verdict.exitCode == kExitVendorUnusable);
    check(!verdict.message.empty());
    check(verdict.exitCode != kExitOk || pe.valid);
    return 0;
}
