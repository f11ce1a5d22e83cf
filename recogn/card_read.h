// card_read.h - what one card pass reads: the text and photo records of its
// first read and the card's text. A value local to the pass: the reader link
// fills it, the pass's kind step decodes from it, the photo step makes the
// photo from its photo record.
#ifndef RECOGN_CARD_READ_H
#define RECOGN_CARD_READ_H

#include <string>

#include "vendor_api.h"

struct CardRead {
    // The records of the first read (the second read's are compared with
    // them and go): 128 UCS-2 characters, and the compressed photo.
    unsigned char idcardData[kTextRecordSize] = {};
    unsigned char idcardImage[kPhotoRecordSize] = {};
    // The text record's characters up to the first zero one, at most 128.
    std::wstring m_strCardText;
};

#endif
