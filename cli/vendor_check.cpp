// vendor_check.cpp - the verdict on the maker's two libraries, first failure
// first: missing, not a DLL, another machine, two bitnesses, an entry point
// missing.
#include "vendor_check.h"

#include "exit_codes.h"

namespace idcard {
namespace {

// recogn.dll refuses a trendcote.dll that lacks one of the entry points its
// read sequences call; without GetBmp no card has a photo.
const std::vector<std::string> kReaderEntryPoints = {
    "HID_OpenPort", "HID_GetSAMStatus", "HID_ReadCard",  "HID_ClosePort", "HID_GetSAMID",
    "COM_SearchCOM", "COM_OpenPort",    "COM_ClosePort", "COM_GetSAMID",  "COM_ReadCard",
    "USB_OpenPort",  "USB_ReadCard",    "USB_ClosePort", "USB_GetSAMID",  "GetTextInfo",
};
const std::vector<std::string> kDecoderEntryPoints = {"GetBmp"};

const char kFix[] = "(the folder must hold the reader maker's trendcote.dll and WltRS.dll, both 32-bit or both 64-bit)";

// Leaves arch empty, which marks a failed check together with the exit code.
VendorCheck failure(int code, const std::string& message) {
    VendorCheck check;
    check.exitCode = code;
    check.message = message;
    return check;
}

// The empty result doubles as the test for an unsupported machine in checkVendorLibraries, so a
// new machine added here is also accepted there.
std::string archOf(std::uint16_t machine) {
    if (machine == kPeMachineI386) return "x86";
    if (machine == kPeMachineAmd64) return "x64";
    return std::string();
}

}  // namespace

// The name is compared exactly, with case; any name other than "WltRS.dll" gets the reader's list.
// The reference is to a constant that lives as long as the program.
const std::vector<std::string>& requiredVendorEntryPoints(const std::string& library) {
    return library == "WltRS.dll" ? kDecoderEntryPoints : kReaderEntryPoints;
}

// Returns at the first failure, so the order of the steps decides which one is reported: a missing
// decoder comes before a damaged reader, and two bitnesses before a missing entry point.
VendorCheck checkVendorLibraries(const std::string& folder, const VendorFile& reader, const VendorFile& decoder) {
    const VendorFile* const files[] = {&reader, &decoder};
    // Both files must be present before either pe is judged, as pe is filled only for a present
    // file.
    for (const VendorFile* f : files)
        if (!f->present)
            return failure(kExitLibraryMissing, f->name + " is missing in " + folder + " " + kFix);
    for (const VendorFile* f : files) {
        // Comes before the other pe tests, since the dll flag and the machine count only for a
        // file that was read as valid.
        if (!f->pe.valid)
            return failure(kExitVendorUnusable, f->name + " in " + folder + " is " + f->pe.error +
                                                    ": a damaged copy, or not the maker's library " + kFix);
        if (!f->pe.dll)
            return failure(kExitVendorUnusable, f->name + " in " + folder + " is a program, not a DLL " + kFix);
        if (archOf(f->pe.machine).empty()) {
            const std::string bitness = peMachineBitness(f->pe.machine);
            return failure(kExitVendorBitness,
                           f->name + " in " + folder + " is " +
                               (bitness.empty() ? std::string("a DLL for another machine") : "an " + bitness + " DLL") +
                               ": the service runs 32-bit or 64-bit (x86, x64) libraries only " + kFix);
        }
    }
    // Both machines are x86 or x64 by now, so a difference means one of each, such as an x86
    // reader with an x64 decoder.
    if (reader.pe.machine != decoder.pe.machine)
        return failure(kExitVendorBitness, reader.name + " in " + folder + " is " +
                                               peMachineBitness(reader.pe.machine) + " and " + decoder.name + " " +
                                               peMachineBitness(decoder.pe.machine) +
                                               ": one process loads both, so they must be of one bitness " + kFix);
    // Collects every missing name of one library before failing, in list order: without
    // HID_ReadCard and GetTextInfo the message says "lacks HID_ReadCard, GetTextInfo". The
    // decoder's gaps are reported only once the reader has none.
    for (const VendorFile* f : files) {
        std::string missing;
        for (const std::string& entry : requiredVendorEntryPoints(f->name))
            if (!f->pe.exports(entry)) missing += (missing.empty() ? "" : ", ") + entry;
        if (!missing.empty())
            return failure(kExitVendorUnusable, f->name + " in " + folder + " lacks " + missing +
                                                    ", which recogn.dll calls: not the maker's library recogn.dll "
                                                    "drives, or a damaged copy " + kFix);
    }
    // exitCode keeps its default 0 for success, and the reader's machine stands for both because
    // they were found equal above.
    VendorCheck check;
    check.arch = archOf(reader.pe.machine);
    check.message = check.arch + ": trendcote.dll and WltRS.dll in " + folder + " are " +
                    peMachineBitness(reader.pe.machine) + " DLLs with every entry point recogn.dll calls (the " +
                    check.arch + " service takes them)";
    return check;
}

}  // namespace idcard
