// vendor_check.h - whether a folder's trendcote.dll and WltRS.dll are the
// reader maker's libraries that recogn.dll can drive, and of which bitness:
// both there, both DLLs of one machine (32-bit or 64-bit), each with the
// entry points recogn.dll looks up and calls. Pure: it judges what
// pe_file.h read from the two files, so an installer of either bitness can
// check libraries of both before it copies them beside the matching service.
#ifndef IDCARD_VENDOR_CHECK_H
#define IDCARD_VENDOR_CHECK_H

#include <string>
#include <vector>

#include "pe_file.h"

namespace idcard {

// One of the two libraries as found in the folder.
struct VendorFile {
    std::string name;    // "trendcote.dll" or "WltRS.dll"
    bool present = false;
    PeFile pe;           // when present
};

struct VendorCheck {
    int exitCode = 0;     // exit_codes.h: kExitOk, kExitLibraryMissing, kExitVendorBitness, kExitVendorUnusable
    std::string arch;     // "x86" or "x64" when the check passed, else ""
    std::string message;  // one line, UTF-8, no newline: what was found, and the fix when it failed
};

// The entry points recogn.dll needs in each library (GetProcAddress names).
const std::vector<std::string>& requiredVendorEntryPoints(const std::string& library);

// Judges trendcote.dll and WltRS.dll of `folder` (named in the message).
VendorCheck checkVendorLibraries(const std::string& folder, const VendorFile& reader, const VendorFile& decoder);

}  // namespace idcard

#endif
