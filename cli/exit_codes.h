// exit_codes.h - the exit codes of idcard.exe, one per kind of outcome, so a
// script can tell a missing reader from a missing card without reading text.
#ifndef IDCARD_EXIT_CODES_H
#define IDCARD_EXIT_CODES_H

namespace idcard {

enum ExitCode {
    kExitOk = 0,                  // done; for read: fields printed and photo saved
    kExitFailure = 1,             // anything else that went wrong (see the message)
    kExitBadArgument = 2,         // unknown command or option, bad value, card file missing
    kExitLibraryMissing = 3,      // trendcote.dll or WltRS.dll is missing, of the other bitness or not loadable
    kExitNoReader = 4,            // InitIdCard found no reader on any connection
    kExitNoCard = 5,              // the reader answered but no card could be read (watch: fewer than --count)
    kExitPhotoFailed = 6,         // read: fields printed, but the photo could not be saved
    kExitRecognMissing = 7,       // recogn.dll is not beside idcard.exe, does not load, or is not this library
    kExitHostLibraryMissing = 8,  // qx.dll, which recogn.dll imports, is not found, not loadable or incomplete
    kExitBadCardFile = 9,         // the simulated reader refused its card file (reason and line shown)
    kExitPortInUse = 10,          // serve: its port is taken on 127.0.0.1 or ::1 by another program
    kExitVendorBitness = 11,      // vendor-check: the maker's libraries differ in bitness, or are for another machine
    kExitVendorUnusable = 12,     // vendor-check: a maker's library is damaged, not a DLL, or lacks an entry point
    kExitDoctorFindings = 13,     // doctor: the report lists something to look at
};

}  // namespace idcard

#endif
