// portrait_pixels.cpp - the expected pixels of the built-in portraits.
#include "portrait_pixels.h"

#include <gtest/gtest.h>

#include <string>

namespace photoid {

namespace {
// Builds reference pixels for portraits 1 to 4: a generated card file yields the photo record,
// GetBmp decodes it, and near-white pixels become pure white. Bitmaps are later identified by
// exact comparison with these references.
typedef int(__stdcall* GetBmpFn)(const char*, int);
}

Portraits::Portraits(testsupport::Scenario& s) : m_records(5), m_pixels(5) {
    auto getBmp = reinterpret_cast<GetBmpFn>(reinterpret_cast<void*>(GetProcAddress(s.wlt().module(), "GetBmp")));
    // ADD_FAILURE does not stop the constructor, so the null pointer is tested again before each
    // call.
    if (!getBmp) ADD_FAILURE() << "the scenario's WltRS.dll has no GetBmp";
    for (int v = 1; v <= 4; ++v) {
        const std::string card = "portrait" + std::to_string(v) + ".ini";
        s.write(card, "[card]\nkind = resident\nphoto = " + std::to_string(v) + "\n");
        testsupport::Record text;
        if (!s.reader().buildCardFile(s.path(card), text, m_records[v])) ADD_FAILURE() << "cannot build " << card;
        // Decoded in the scenario's own folder, never in the temp folder under test.
        const std::string wlt = s.path("expected" + std::to_string(v) + ".wlt");
        // GetBmp takes a path, so the record must be on disk first; the bitmap is then read from
        // the same base name with .bmp.
        s.write("expected" + std::to_string(v) + ".wlt", std::string(m_records[v].begin(), m_records[v].end()));
        if (!getBmp || getBmp(wlt.c_str(), 1) != 1) ADD_FAILURE() << "cannot decode portrait " << v;
        bmpfixture::Pixels p;
        if (!bmpfixture::parseBmp24(s.read("expected" + std::to_string(v) + ".bmp"), p)) ADD_FAILURE();
        // All three channels must exceed 240: (241, 250, 245) turns white, (240, 255, 255) stays.
        for (bmpfixture::Rgb& c : p.rgb)
            if (c.r > 240 && c.g > 240 && c.b > 240) c = bmpfixture::Rgb{255, 255, 255};
        m_pixels[v] = p;
    }
}

int Portraits::portraitOf(HBITMAP bitmap) const {
    bmpfixture::Pixels shown;
    if (!bitmap || !bmpfixture::readBitmap(bitmap, shown)) return 0;
    return portraitOf(shown);
}

int Portraits::portraitOf(const bmpfixture::Pixels& shown) const {
    // No tolerance: one differing pixel rules a portrait out, so near-white pixels must already be
    // whitened in the input.
    for (int v = 1; v <= 4; ++v)
        if (shown.width == m_pixels[v].width && shown.height == m_pixels[v].height && shown.rgb == m_pixels[v].rgb)
            return v;
    return 0;
}

testsupport::Record residentCard(int variant) {
    testsupport::ResidentFields f;
    // Seventeen fixed characters plus a one-digit variant give 18; variant 2 ends in 0002.
    f.number = L"11010119900101000" + std::to_wstring(variant);
    f.name = L"\x5f20" + std::to_wstring(variant);
    return testsupport::residentRecord(f);
}

}  // namespace photoid
