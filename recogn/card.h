// card.h - one decoded card as one value: its kind, its field list as the
// card's UTF-16 text, what the newer kinds add, and its photo. A decoder makes
// a whole Card and the reader object stores it in one step; every reader of
// the store takes one Card and finds its fields and its photo together, so
// they always belong to the same card. A stored Card is never changed. Pure:
// no Windows calls here.
#ifndef RECOGN_CARD_H
#define RECOGN_CARD_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "card_text.h"
#include "photo_fingerprint.h"

namespace cardtext {

// The vendor's per-field texts of a resident layout card (GetTextInfo 1 to 9:
// name, sex, nation, birth, address, number, authority, valid from, valid to),
// exactly as delivered: bytes of the ANSI code page, GBK on the target.
enum { kVendorTextCount = 9 };

// The photo a card's photo step made: the decoder's bitmap file as it was
// written, and its fingerprint. The PNG of its whitened pixels is made once,
// the first time someone asks for it.
class CardPhoto {
public:
    explicit CardPhoto(std::vector<unsigned char> bmp);
    const std::vector<unsigned char>& bmp() const { return m_bmp; }
    const PhotoFingerprint& fingerprint() const { return m_fingerprint; }
    // "data:image/png;base64,..." of the whitened bitmap; "" when the bitmap
    // is not one the library can read.
    const std::string& pngDataUrl() const;
    // For an image loaded from a file (rows of `stride` bytes, in either
    // order): when it holds exactly this bitmap's pixels (the file loaded was
    // this photo's, whatever has happened to the file since), whitens it as
    // whitenPixels does and gives true; else leaves it and gives false.
    bool whitenIfSame(unsigned char* pixels, int width, int rows, int stride, int bytesPerPixel) const;

private:
    // The bitmap's pixel rows, top row first, without padding: as decoded,
    // and whitened.
    struct Pixels {
        bool valid = false;
        int width = 0, rows = 0, bytesPerPixel = 0;
        std::size_t rowBytes = 0;
        std::vector<unsigned char> plain, whitened;
    };
    const Pixels& pixels() const;

    std::vector<unsigned char> m_bmp;
    PhotoFingerprint m_fingerprint;
    mutable std::once_flag m_pngOnce, m_pixelsOnce;
    mutable std::string m_pngDataUrl;
    mutable Pixels m_pixels;
};

struct Card {
    // Resident for the empty store as well; a foreign kind uses the foreign list.
    CardKind kind = CardKind::Resident;
    // Told apart from every other card this process stored (1, 2, ...).
    std::uint64_t serial = 0;
    // The ANSI code page of the thread that decoded the card: the narrow texts
    // of the field indexes are made in it, as that thread would have made them.
    unsigned int codePage = 0;

    // The field list: 15 entries for a resident card or permit, 18 for a
    // foreign card; fields[i] is field i + 1. A foreign card's sex (field 3)
    // holds the name of `sex`; its narrow text is fixed by `sex` alone.
    std::vector<std::wstring> fields;

    // Resident and permit: the vendor's texts as delivered, the free texts of
    // the card's own record (characters the ANSI code page lacks survive
    // there), the sex and nation codes of the record, and the permit's extras.
    std::string vendorTexts[kVendorTextCount];
    ResidentTexts recordTexts;
    std::wstring sexCode, nationCode;
    PermitExtras permit;

    // Foreign kinds: the sex code and its meaning, the English name as
    // printed, the Chinese name, the 2023 card's renewal count and link.
    std::wstring foreignSexCode;
    ForeignSex sex = ForeignSex::Other;
    std::wstring printedName, chineseName, renewalCount, previousLink;

    // This card's photo; null when its photo step failed.
    std::shared_ptr<const CardPhoto> photo;

    bool foreign() const { return isForeignKind(kind); }
    // Field `position` (1-based) of the list; "" past its end.
    const std::wstring& field(int position) const;
    // True when any entry of the field list holds text: an empty store, or a
    // card taken away, holds none.
    bool holdsFields() const;
};

// The card that is left when the card is taken away: the same kind and
// photo, every text emptied (the last photo stays retrievable).
Card withoutTexts(const Card& card);

}  // namespace cardtext

#endif
