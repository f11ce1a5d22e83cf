// cmd_vendor_check.cpp - "idcard vendor-check FOLDER": the maker's two
// libraries in FOLDER judged from their bytes (vendor_check.h), one line on
// standard output when they pass ("x86: ..." or "x64: ..."), one on
// standard error when not, and the verdict's exit code. Needs no recogn.dll:
// an installer runs it before anything is installed.
#include <windows.h>

#include "commands.h"
#include "console_out.h"
#include "exit_codes.h"
#include "pe_file_win.h"
#include "text_win.h"
#include "vendor_check.h"

namespace idcard {

int runVendorCheck(const Options& options) {
    std::wstring folder = utf8ToWide(options.operands.at(0));
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        writeErr("idcard: vendor-check: there is no folder " + wideToUtf8(folder) + "\n");
        return kExitBadArgument;
    }
    VendorFile files[2] = {{"trendcote.dll", false, {}}, {"WltRS.dll", false, {}}};
    for (VendorFile& f : files) f.pe = readPeFileAt(folder + L"\\" + utf8ToWide(f.name), &f.present);
    const VendorCheck check = checkVendorLibraries(wideToUtf8(folder), files[0], files[1]);
    if (check.exitCode == kExitOk) writeOut(check.message + "\n");
    else writeErr("idcard: " + check.message + "\n");
    return check.exitCode;
}

}  // namespace idcard
