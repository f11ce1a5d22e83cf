// card.cpp - the card value's own small operations.
#include "card.h"

#include <cstring>
#include <new>

#include "bmp_decode.h"
#include "photo_png.h"

namespace cardtext {

// Holds a photo's bitmap bytes and derives the PNG text and the unpadded pixel rows from them on
// first demand. Each derivation has its own once_flag, so threads sharing a const photo can ask at
// once and later calls get the cached result. The fingerprint is taken from m_bmp because the
// argument has been moved from by then, so m_bmp must stay declared before it. The Card functions
// at the end read the field list and strip a card down to its photo.
CardPhoto::CardPhoto(std::vector<unsigned char> bmp)
    : m_bmp(std::move(bmp)), m_fingerprint(fingerprintOf(m_bmp.data(), m_bmp.size())) {}

const std::string& CardPhoto::pngDataUrl() const {
    // An exception leaves the flag unset, so a later call tries again.
    std::call_once(m_pngOnce, [this] { m_pngDataUrl = photoPngDataUrl(m_bmp); });
    return m_pngDataUrl;
}

const CardPhoto::Pixels& CardPhoto::pixels() const {
    std::call_once(m_pixelsOnce, [this] {
        bmp::Bitmap image;
        try {
            // Returning here, like the swallowed bad_alloc below, still completes the once call:
            // valid stays false and no later call decodes again.
            if (bmp::decodeBmp(m_bmp.data(), m_bmp.size(), image) != bmp::BmpError::None) return;
            Pixels p;
            p.width = image.width;
            p.rows = image.height;
            p.bytesPerPixel = image.bytesPerPixel;
            // Without padding: 102 pixels of 3 bytes give 306, where a BMP file row takes 308.
            p.rowBytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.bytesPerPixel);
            p.plain.resize(p.rowBytes * static_cast<std::size_t>(image.height));
            for (int r = 0; r < image.height; ++r)
                std::memcpy(p.plain.data() + static_cast<std::size_t>(r) * p.rowBytes,
                            image.pixels.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(image.stride),
                            p.rowBytes);
            p.whitened = p.plain;
            whitenPixels(p.whitened.data(), p.width, p.rows, static_cast<int>(p.rowBytes), p.bytesPerPixel);
            p.valid = true;
            // Moved in last, so a failed allocation midway leaves m_pixels invalid, not half
            // filled.
            m_pixels = std::move(p);
        } catch (const std::bad_alloc&) {
        }
    });
    return m_pixels;
}

bool CardPhoto::whitenIfSame(unsigned char* loaded, int width, int rows, int stride, int bytesPerPixel) const {
    const Pixels& p = pixels();
    // The sign test comes before the cast, which would turn a negative stride into a huge passing
    // one.
    if (!loaded || !p.valid || width != p.width || rows != p.rows || bytesPerPixel != p.bytesPerPixel || stride < 0 ||
        static_cast<std::size_t>(stride) < p.rowBytes)
        return false;
    // The image's row r is the bitmap's row r, or (stored the other way up)
    // row rows - 1 - r.
    auto row = [&](int r) { return loaded + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride); };
    auto same = [&](bool bottomUp) {
        for (int r = 0; r < rows; ++r)
            if (std::memcmp(row(r), p.plain.data() + static_cast<std::size_t>(bottomUp ? rows - 1 - r : r) * p.rowBytes,
                            p.rowBytes) != 0)
                return false;
        return true;
    };
    // Both orders are compared in full before the first write, so a mismatch leaves the image
    // untouched; the order that matched also steers the copy.
    const bool topDown = same(false);
    if (!topDown && !same(true)) return false;
    for (int r = 0; r < rows; ++r)
        std::memcpy(row(r), p.whitened.data() + static_cast<std::size_t>(topDown ? r : rows - 1 - r) * p.rowBytes,
                    p.rowBytes);
    return true;
}

const std::wstring& Card::field(int position) const {
    static const std::wstring none;
    return position >= 1 && static_cast<std::size_t>(position) <= fields.size() ? fields[position - 1] : none;
}

bool Card::holdsFields() const {
    for (const std::wstring& f : fields)
        if (!f.empty()) return true;
    return false;
}

Card withoutTexts(const Card& card) {
    Card empty;
    // Only foreign or not survives: a permit becomes Resident, a Foreign2023 card Foreign.
    empty.kind = card.foreign() ? CardKind::Foreign : CardKind::Resident;
    empty.serial = card.serial;
    empty.codePage = card.codePage;
    empty.fields.resize(card.fields.size());
    empty.photo = card.photo;
    return empty;
}

}  // namespace cardtext
