// cmd_read.cpp - "idcard read": one synchronous read of the card on the reader.
#include "commands.h"
#include "console_out.h"
#include "exit_codes.h"
#include "format.h"
#include "photo_save.h"
#include "recogn_client.h"
#include "text_win.h"

namespace idcard {

int runRead(const RecognLibrary& library, const Options& options) {
    const RecognApi& api = library.api;
    const int opened = openReader(library);
    if (opened != kExitOk) return opened;

    // The card and its photo from one call (index 28), so they always belong
    // together; a library without it gives the card, then GetIdCardPhoto.
    CardView view;
    std::string photoUrl;
    const CardWithPhoto got =
        api.ReadIdCard() == 0 ? fetchCardWithPhoto(api, &view, &photoUrl) : CardWithPhoto::NoCard;
    if (got == CardWithPhoto::NoCard || (got == CardWithPhoto::NotOffered && !fetchCurrentCard(api, &view))) {
        api.DeinitIdCard();
        writeErr("idcard: no card on the reader (place the card flat on the reader and try again)\n");
        return kExitNoCard;
    }

    std::string photoError;
    const std::wstring photoPath = utf8ToWide(options.photoPath);
    const bool photoSaved = got == CardWithPhoto::Read ? savePhotoDataUrl(photoUrl, photoPath, &photoError)
                                                       : saveCardPhoto(api, photoPath, &photoError);
    api.DeinitIdCard();

    if (options.json) writeOut(formatReadJson(view, photoSaved ? &options.photoPath : nullptr));
    else writeOut(formatReadText(view, photoSaved ? options.photoPath : "(not saved)"));
    if (!photoSaved) {
        writeErr("idcard: the photo was not saved: " + photoError + "\n");
        return kExitPhotoFailed;
    }
    return kExitOk;
}

}  // namespace idcard
