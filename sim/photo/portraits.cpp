// portraits.cpp - draws the built-in portrait variants on the small grid of
// the compact photo record.
#include "portraits.h"

namespace simphoto {

namespace {

enum Ink : std::uint8_t { Background, Skin, Hair, Clothes, Shirt, Eye, Mouth, Shade };

struct Style {
    Rgb skin, hair, clothes, shirt;
    bool longHair;
};

const Style kStyles[kLastPortrait] = {
    {{236, 200, 170}, {30, 28, 28}, {38, 52, 96}, {232, 232, 236}, false},     // 1: dark blue jacket
    {{240, 208, 182}, {122, 78, 40}, {120, 120, 128}, {250, 250, 250}, true},  // 2: grey jacket, brown long hair
    {{214, 170, 134}, {60, 56, 52}, {40, 90, 60}, {226, 226, 220}, false},     // 3: green jacket
    {{230, 190, 160}, {20, 18, 20}, {120, 30, 40}, {236, 236, 236}, true},     // 4: maroon, black long hair
};

// Inside the ellipse with centre (cx, cy) and radii (rx, ry), in pixel centres.
bool inEllipse(int x, int y, double cx, double cy, double rx, double ry) {
    const double dx = (x + 0.5 - cx) / rx;
    const double dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

Ink inkAt(int x, int y, bool longHair) {
    const double mid = kSmallWidth / 2.0;
    // Features first, as they lie on the face.
    if ((x == 13 || x == 20) && (y == 16 || y == 17))
        return Eye;
    if (x >= 15 && x <= 18 && y == 22)
        return Mouth;

    const bool face = inEllipse(x, y, mid, 17.0, 7.2, 9.3);
    // Hair: everything of the crown above the hairline, then the sides
    // beside the face; long hair falls beside the face down to the shoulders.
    if (inEllipse(x, y, mid, 15.8, 8.2, 10.2) && (y < 9 || (!face && y < 15)))
        return Hair;
    if (face)
        return Skin;
    const double side = x + 0.5 - mid;
    if (longHair && inEllipse(x, y, mid, 19.0, 9.8, 12.0) && y < 29 && (side > 4.5 || side < -4.5))
        return Hair;

    const bool body = inEllipse(x, y, mid, 45.0, 17.5, 14.5);
    if (body) {
        const int half = (38 - y) / 2;  // the shirt's V narrows downwards
        if (y <= 37 && x >= mid - 1 - half && x <= mid + half)
            return y <= 32 && x >= 15 && x <= 18 ? Skin : Shirt;
        return (x < 4 || x > kSmallWidth - 5) ? Shade : Clothes;
    }
    if (x >= 14 && x <= 19 && y >= 24 && y <= 32)
        return Skin;  // neck
    return Background;
}

Rgb darker(Rgb c) {
    return {static_cast<std::uint8_t>(c.r * 3 / 4), static_cast<std::uint8_t>(c.g * 3 / 4),
            static_cast<std::uint8_t>(c.b * 3 / 4)};
}

}  // namespace

bool portrait(int variant, SmallImage& out) {
    if (variant < kFirstPortrait || variant > kLastPortrait)
        return false;
    const Style& s = kStyles[variant - 1];
    SmallImage image;
    for (Rgb& c : image.palette)
        c = kBackground;  // unused entries stay harmless
    image.palette[Background] = kBackground;
    image.palette[Skin] = s.skin;
    image.palette[Hair] = s.hair;
    image.palette[Clothes] = s.clothes;
    image.palette[Shirt] = s.shirt;
    image.palette[Eye] = {40, 36, 36};
    image.palette[Mouth] = {176, 84, 84};
    image.palette[Shade] = darker(s.clothes);
    for (int y = 0; y < kSmallHeight; ++y)
        for (int x = 0; x < kSmallWidth; ++x)
            image.pixels[y * kSmallWidth + x] = inkAt(x, y, s.longHair);
    out = image;
    return true;
}

}  // namespace simphoto
