// open_reader.cpp - InitIdCard with a clear message for each way it fails.
#include <recogn.h>

#include "commands.h"
#include "console_out.h"
#include "exit_codes.h"
#include "recogn_client.h"
#include "text_win.h"

namespace idcard {

int openReader() {
    const std::string missing = missingVendorLibrary();
    if (!missing.empty()) {
        const std::string what = missing == "WltRS.dll" ? "the photo decoder" : "the card reader library";
        writeErr("idcard: " + what + " " + missing + " is missing beside recogn.dll in " +
                 wideToUtf8(recognDirectory()) +
                 "\n  Copy the reader maker's trendcote.dll and WltRS.dll into that folder.\n");
        return kExitLibraryMissing;
    }
    if (InitIdCard() != 0) {
        writeErr("idcard: no card reader found (tried the COM port in plugin.ini, a COM port search, USB and HID)\n"
                 "  Check the reader's cable and driver; for a serial reader set [COM] comport= in plugin.ini.\n");
        return kExitNoReader;
    }
    return kExitOk;
}

}  // namespace idcard
