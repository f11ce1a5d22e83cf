// open_reader.cpp - InitIdCard with a clear message for each way it fails.
#include "commands.h"
#include "console_out.h"
#include "exit_codes.h"
#include "simulated_reader.h"

namespace idcard {

int openReader(const RecognLibrary& library) {
    const std::string missing = missingVendorLibrary(library);
    if (!missing.empty()) {
        writeErr("idcard: " + missingVendorMessage(library, missing) + "\n");
        return kExitLibraryMissing;
    }
    const std::string otherBitness = otherBitnessVendorLibrary(library);
    if (!otherBitness.empty()) {
        writeErr("idcard: " + otherBitnessVendorMessage(library, otherBitness) + "\n");
        return kExitLibraryMissing;
    }
    const bool ready = library.api.InitIdCard() == 0;
    // A card file the simulator refused leaves its reader without a card (or
    // without the connection the file asks for); the reason beats "no card".
    const std::string cardError = simulatedCardError();
    if (!cardError.empty()) {
        if (ready) library.api.DeinitIdCard();
        writeErr("idcard: the simulated reader refused the card file: " + cardError + "\n");
        return kExitBadCardFile;
    }
    if (!ready) {
        // A maker's library that is there and of this bitness but does not
        // load fails InitIdCard as no reader would; its reason is the cause.
        const std::string unloadable = vendorLoadFailure(library);
        if (!unloadable.empty()) {
            writeErr("idcard: " + unloadable + "\n");
            return kExitLibraryMissing;
        }
        writeErr("idcard: no card reader found (tried the COM port in plugin.ini, a COM port search, USB and HID)\n"
                 "  Check the reader's cable and driver; for a serial reader set [COM] comport= in plugin.ini.\n");
        return kExitNoReader;
    }
    return kExitOk;
}

}  // namespace idcard
