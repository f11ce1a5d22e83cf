// card.cpp - the card value's own small operations.
#include "card.h"

#include <new>

#include "bmp_decode.h"
#include "photo_png.h"

namespace cardtext {

CardPhoto::CardPhoto(std::vector<unsigned char> bmp) : m_bmp(std::move(bmp)) {
    m_fingerprint.valid = true;
    m_fingerprint.size = m_bmp.size();
    m_fingerprint.hash = hashBytes(kHashSeed, m_bmp.data(), m_bmp.size());
}

const std::string& CardPhoto::pngDataUrl() const {
    std::call_once(m_pngOnce, [this] { m_pngDataUrl = photoPngDataUrl(m_bmp); });
    return m_pngDataUrl;
}

namespace {

// The rows' pixel bytes (without their padding) in the order asked for.
std::uint64_t rowsHash(const unsigned char* pixels, int rows, int stride, std::size_t rowBytes, bool bottomUp) {
    std::uint64_t hash = kHashSeed;
    for (int r = 0; r < rows; ++r) {
        const int row = bottomUp ? rows - 1 - r : r;
        hash = hashBytes(hash, pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride), rowBytes);
    }
    return hash;
}

}  // namespace

bool CardPhoto::samePixels(const unsigned char* pixels, int width, int rows, int stride, int bytesPerPixel) const {
    std::call_once(m_pixelsOnce, [this] {
        bmp::Bitmap image;
        try {
            if (bmp::decodeBmp(m_bmp.data(), m_bmp.size(), image) != bmp::BmpError::None) return;
        } catch (const std::bad_alloc&) {
            return;
        }
        const std::size_t rowBytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.bytesPerPixel);
        m_pixels.width = image.width;
        m_pixels.rows = image.height;
        m_pixels.bytesPerPixel = image.bytesPerPixel;
        m_pixels.topDown = rowsHash(image.pixels.data(), image.height, image.stride, rowBytes, false);
        m_pixels.bottomUp = rowsHash(image.pixels.data(), image.height, image.stride, rowBytes, true);
        m_pixels.valid = true;
    });
    if (!pixels || !m_pixels.valid || width != m_pixels.width || rows != m_pixels.rows ||
        bytesPerPixel != m_pixels.bytesPerPixel || stride < width * bytesPerPixel)
        return false;
    const std::uint64_t loaded =
        rowsHash(pixels, rows, stride, static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel), false);
    return loaded == m_pixels.topDown || loaded == m_pixels.bottomUp;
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
    empty.kind = card.foreign() ? CardKind::Foreign : CardKind::Resident;
    empty.serial = card.serial;
    empty.codePage = card.codePage;
    empty.fields.resize(card.fields.size());
    empty.photo = card.photo;
    return empty;
}

}  // namespace cardtext
