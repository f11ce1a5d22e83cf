// cmd_read.cpp - "idcard read": one synchronous read of the card on the reader.
#include <recogn.h>

#include "commands.h"
#include "console_out.h"
#include "exit_codes.h"
#include "format.h"
#include "photo_save.h"
#include "recogn_client.h"
#include "text_win.h"

namespace idcard {

int runRead(const Options& options) {
    const int opened = openReader();
    if (opened != kExitOk) return opened;

    if (ReadIdCard() != 0) {
        DeinitIdCard();
        writeErr("idcard: no card on the reader (place the card flat on the reader and try again)\n");
        return kExitNoCard;
    }

    const CardView view = fetchCardByFields();
    std::string photoError;
    const bool photoSaved = saveCardPhoto(utf8ToWide(options.photoPath), &photoError);
    DeinitIdCard();

    if (options.json) writeOut(formatReadJson(view, photoSaved ? &options.photoPath : nullptr));
    else writeOut(formatReadText(view, photoSaved ? options.photoPath : "(not saved)"));
    if (!photoSaved) {
        writeErr("idcard: the photo was not saved: " + photoError + "\n");
        return kExitPhotoFailed;
    }
    return kExitOk;
}

}  // namespace idcard
