// commands.h - the commands of idcard.exe. Each takes the loaded
// recogn.dll (recogn_library.h), returns an exit code (exit_codes.h) and
// leaves the library uninitialised.
#ifndef IDCARD_COMMANDS_H
#define IDCARD_COMMANDS_H

#include "args.h"
#include "recogn_library.h"

namespace idcard {

// InitIdCard, one ReadIdCard, print the card, save the photo, DeinitIdCard.
int runRead(const RecognLibrary& library, const Options& options);

// InitIdCard, DiscernIdCard, a line per card until --count cards, Ctrl+C or
// (without --count) the end of standard input, then StopIdCardDiscern and
// DeinitIdCard.
int runWatch(const RecognLibrary& library, const Options& options);

// The local HTTP service (serve/cmd_serve.cpp) until Ctrl+C or its stop
// endpoint; stops the watch and deinitialises the library before it returns.
int runServe(const RecognLibrary& library, const Options& options);

// Commands that need no recogn.dll (run before it is loaded, by an
// installer among others).
int runVendorCheck(const Options& options);  // cmd_vendor_check.cpp
int runSettings(const Options& options);     // cmd_settings.cpp
int runStop(const Options& options);         // cmd_stop.cpp
int runBrowsers(const Options& options);     // cmd_browsers.cpp
int runDoctor(const Options& options);       // cmd_doctor.cpp

// InitIdCard with the checks and messages both commands share: 0 when the
// library is initialised, otherwise the exit code, the message already shown.
int openReader(const RecognLibrary& library);

}  // namespace idcard

#endif
