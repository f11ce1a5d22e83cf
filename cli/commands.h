// commands.h - the commands of idcard.exe. Each returns an exit code
// (exit_codes.h) and leaves the library uninitialised.
#ifndef IDCARD_COMMANDS_H
#define IDCARD_COMMANDS_H

#include "args.h"

namespace idcard {

// InitIdCard, one ReadIdCard, print the card, save the photo, DeinitIdCard.
int runRead(const Options& options);

// InitIdCard, DiscernIdCard, a line per card until Ctrl+C, the end of
// standard input or --count cards, then StopIdCardDiscern and DeinitIdCard.
int runWatch(const Options& options);

// The local HTTP service (serve/cmd_serve.cpp) until Ctrl+C or its stop
// endpoint; stops the watch and deinitialises the library before it returns.
int runServe(const Options& options);

// InitIdCard with the checks and messages both commands share: 0 when the
// library is initialised, otherwise the exit code, the message already shown.
int openReader();

}  // namespace idcard

#endif
