// recogn_library.h - recogn.dll loaded at run time: the seven exports as one
// table of function pointers (recogn_exports.h), and what to say when the library, the host
// library it imports (qx.dll) or a vendor library beside it is missing.
//
// Linked through an import library, a program that lacks recogn.dll or
// qx.dll never starts: the Windows loader ends it before main with a bare
// status. Loading recogn.dll here instead lets the program name the missing
// file in one line and exit with a code of its own. Every command of
// idcard.exe (and any future one, such as a server) calls recogn.dll only
// through the RecognApi that loadRecognLibrary returns:
//
//   const RecognLibrary library = loadRecognLibrary();
//   if (library.status != RecognLoadStatus::Loaded) { report library.message; }
//   const RecognApi& api = library.api;
//   if (api.InitIdCard() == 0) { ...; api.DeinitIdCard(); }
//
// qx.dll is loaded and checked first, so that a missing or incomplete one is
// named as such on Windows and under Wine alike. Both stay loaded for the
// rest of the process (recogn.dll never unloads its vendor libraries
// either), so the table never dangles.
#ifndef IDCARD_RECOGN_LIBRARY_H
#define IDCARD_RECOGN_LIBRARY_H

#include <string>

#include "recogn_exports.h"

namespace idcard {

enum class RecognLoadStatus {
    Loaded,
    LibraryMissing,      // no recogn.dll in the program's folder
    HostLibraryMissing,  // recogn.dll is there; qx.dll, which it imports, is not found, does not load or lacks one of its six functions
    LoadFailed,          // recogn.dll is there but does not load (another reason, in the message)
    ExportMissing,       // it loaded but lacks one of the seven exports (not this library)
};

struct RecognLibrary {
    RecognLoadStatus status = RecognLoadStatus::LibraryMissing;
    RecognApi api;              // complete when Loaded, else all null
    HMODULE module = nullptr;   // recogn.dll, when it loaded
    std::wstring directory;     // the folder recogn.dll is taken from, no trailing backslash
    std::string message;        // when not Loaded: one line (UTF-8, no newline) naming the file and the fix
};

// Loads recogn.dll from the folder of the running program (never from the
// search path, so a stray copy elsewhere is not picked up).
RecognLibrary loadRecognLibrary();

// The first of trendcote.dll and WltRS.dll that is not beside recogn.dll, or
// "" when both are there. InitIdCard fails the same way whether a vendor
// library is missing or no reader answers, so a host tells them apart
// beforehand.
std::string missingVendorLibrary(const RecognLibrary& library);

// One line (UTF-8, no newline) naming that vendor library and the fix.
std::string missingVendorMessage(const RecognLibrary& library, const std::string& missing);

// The first of trendcote.dll and WltRS.dll beside recogn.dll that is a DLL
// of another bitness than this program and recogn.dll (a 32-bit one beside
// the 64-bit build, or the other way round), or "" when there is none. Such
// a library fails to load inside InitIdCard, which then looks like no reader.
std::string otherBitnessVendorLibrary(const RecognLibrary& library);

// One line (UTF-8, no newline) naming that library, both bitnesses and the fix.
std::string otherBitnessVendorMessage(const RecognLibrary& library, const std::string& name);

// After a failed InitIdCard: one line (UTF-8, no newline) naming the first of
// trendcote.dll and WltRS.dll beside recogn.dll that is not in the process
// and does not load either (a damaged file, or one whose own dependency is
// missing), with the system's reason; "" when both are loaded or load, so
// the failure was the reader's. The load is tried again here only for the
// reason: recogn.dll's own attempt keeps none.
std::string vendorLoadFailure(const RecognLibrary& library);

}  // namespace idcard

#endif
