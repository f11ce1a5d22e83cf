// sim_selftest.cpp - the pure parts of the simulated reader and photo
// decoder: the compact photo record and its bitmap, the built-in portraits,
// the text record layout and per-field texts, the card file parser and the
// bitmap file name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_path.h"
#include "card_file.h"
#include "photo_format.h"
#include "portraits.h"
#include "text_record.h"

using namespace simcard;
using namespace simphoto;

namespace {

// A small image whose every pixel tells its own position, so a swapped
// nibble, row or column shows.
SmallImage patternImage() {
    // The index grows by 3 along a row and by 5 down a column, modulo the palette size: (1, 0)
    // holds 3 and (0, 1) holds 5, so exchanging x and y gives another picture. The three colour
    // channels follow different formulas, so an exchanged channel shows too.
    SmallImage image;
    for (int i = 0; i < kPaletteSize; ++i)
        image.palette[i] = {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i),
                            static_cast<std::uint8_t>(i * 7 + 1)};
    for (int y = 0; y < kSmallHeight; ++y)
        for (int x = 0; x < kSmallWidth; ++x)
            image.pixels[y * kSmallWidth + x] = static_cast<std::uint8_t>((x * 3 + y * 5) % kPaletteSize);
    return image;
}

// Here start and width count UTF-16 characters, not bytes of the record. substr throws when start
// lies past the end and shortens a range that runs over it, so a record that is too short fails
// the comparison instead of passing.
std::u16string chars(const TextRecord& r, int start, int width) {
    return recordChars(r.data()).substr(start, width);
}

std::u16string spaces(std::size_t n) { return std::u16string(n, u' '); }

// The top byte is widened to unsigned before the shift, because a byte of 0x80 or more promoted to
// int and shifted by 24 would reach the sign bit. There is no bounds check: at + 3 must lie inside
// v.
std::uint32_t le32(const std::vector<std::uint8_t>& v, std::size_t at) {
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<std::uint32_t>(v[at + 3]) << 24;
}

// For texts that must parse. It returns a value, so it can use EXPECT but not ASSERT; after a
// parse failure the test goes on with f as the parser left it, and the error text is in the
// failure output.
CardFile parsed(const std::string& text) {
    CardFile f;
    std::string error;
    EXPECT_TRUE(parseCardFile(text, f, error)) << error;
    return f;
}

// A file in the temp folder, removed again at the end of the test.
struct TempFile {
    std::string path;
    TempFile(const std::string& name, const std::string& content) {
        // TEMP comes first, then TMPDIR, then the current folder when neither is set.
        const char* dir = std::getenv("TEMP");
        if (dir == nullptr)
            dir = std::getenv("TMPDIR");
        path = std::string(dir ? dir : ".") + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before a test reads it. Binary mode keeps photo bytes such as 0x0A
        // from being expanded on Windows.
        std::ofstream(path, std::ios::binary) << content;
    }
    // The destructor deletes by path, so a copy of a TempFile would remove the file while the
    // original still needs it. Two objects alive together need different names.
    ~TempFile() { std::remove(path.c_str()); }
};

}  // namespace

// ---- photo record ---------------------------------------------------------

TEST(PhotoRecord, RoundTripKeepsPaletteAndEveryPixel) {
    const SmallImage image = patternImage();
    const Record r = encodeRecord(image);
    SmallImage back;
    ASSERT_TRUE(decodeRecord(r.data(), r.size(), back));
    EXPECT_EQ(back.palette, image.palette);
    EXPECT_EQ(back.pixels, image.pixels);
    EXPECT_EQ(std::string(r.begin(), r.begin() + 4), "SIMP");
    // The used part ends at 772: 8 header bytes, 48 of palette, 714 of pixels (34 x 42 at two per
    // byte) and the checksum from 770. What is left of the 1024 bytes has to be zero, which the
    // decoder also insists on in the rejection test.
    for (std::size_t i = 772; i < r.size(); ++i)
        ASSERT_EQ(r[i], 0) << "byte " << i;
}

TEST(PhotoRecord, RejectsWhatIsNotARecordOfTheFormat) {
    const Record good = encodeRecord(patternImage());
    // Each case damages one byte of a good record. The header cases put in values next to
    // plausible ones, such as width 33 instead of 34, while the palette and pixel cases can be
    // noticed only through the checksum.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    } cases[] = {
        {"magic", 0, 'X'},         {"version", 4, 2},        {"width", 5, 33},
        {"height", 6, 41},         {"scale", 7, 2},          {"a palette byte (checksum)", 20, 0x55},
        {"a pixel byte (checksum)", 400, 0x11}, {"checksum itself", 770, 0x00}, {"tail", 1023, 1},
    };
    for (const Case& c : cases) {
        Record bad = good;
        // If the byte already has the test value, its complement is written instead, so the record
        // is damaged in either case. A checksum byte that happened to be 0x00 would become 0xFF.
        bad[c.at] = static_cast<std::uint8_t>(bad[c.at] == c.value ? c.value ^ 0xFF : c.value);
        SmallImage out = patternImage();
        // Pixel 0 of the pattern is 0, so 15 serves as a marker: a decoder that filled the output
        // before finding the damage would leave 0 here.
        out.pixels[0] = 15;
        EXPECT_FALSE(decodeRecord(bad.data(), bad.size(), out)) << c.what;
        EXPECT_EQ(out.pixels[0], 15) << c.what << ": output left untouched";
    }
    SmallImage out;
    // The bytes are all good and just the stated length is one short, so the size must be checked
    // apart from the content.
    EXPECT_FALSE(decodeRecord(good.data(), good.size() - 1, out)) << "short buffer";
    EXPECT_FALSE(decodeRecord(nullptr, kRecordSize, out)) << "null";
    const Record zeros{};
    EXPECT_FALSE(decodeRecord(zeros.data(), zeros.size(), out)) << "all zero";
}

TEST(PhotoRecord, EnlargesEachPixelToAThreeByThreeBlock) {
    const SmallImage image = patternImage();
    const Picture p = enlarge(image);
    ASSERT_EQ(p.width, 102);
    ASSERT_EQ(p.height, 126);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            ASSERT_EQ(p.at(x, y), image.palette[image.pixels[(y / 3) * kSmallWidth + x / 3]]) << x << "," << y;
}

TEST(PhotoRecord, BitmapIs24BitBottomUpWithPaddedRows) {
    const Picture p = enlarge(patternImage());
    const std::vector<std::uint8_t> f = makeBmpFile(p);
    const std::size_t stride = 308;  // 102 * 3 = 306, padded to 4
    ASSERT_EQ(f.size(), 54 + stride * 126);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(le32(f, 2), f.size());
    EXPECT_EQ(le32(f, 10), 54u);
    EXPECT_EQ(le32(f, 14), 40u);
    EXPECT_EQ(le32(f, 18), 102u);
    EXPECT_EQ(le32(f, 22), 126u);  // positive height: bottom-up
    EXPECT_EQ(f[26] | f[27] << 8, 1);
    EXPECT_EQ(f[28] | f[29] << 8, 24);
    EXPECT_EQ(le32(f, 30), 0u);  // no compression
    struct Probe { int x, y; } probes[] = {{0, 0}, {101, 0}, {0, 125}, {101, 125}, {50, 60}};
    for (const Probe& pr : probes) {
        const std::size_t at = 54 + static_cast<std::size_t>(125 - pr.y) * stride + 3 * static_cast<std::size_t>(pr.x);
        const Rgb c = p.at(pr.x, pr.y);
        EXPECT_EQ(f[at], c.b) << pr.x << "," << pr.y;
        EXPECT_EQ(f[at + 1], c.g);
        EXPECT_EQ(f[at + 2], c.r);
    }
    for (int row = 0; row < 126; ++row) {
        ASSERT_EQ(f[54 + row * stride + 306], 0);
        ASSERT_EQ(f[54 + row * stride + 307], 0);
    }
}

// ---- portraits ------------------------------------------------------------

TEST(Portraits, NearWhiteBackgroundAndAFigureInEachVariant) {
    std::vector<SmallImage> all;
    for (int v = kFirstPortrait; v <= kLastPortrait; ++v) {
        SmallImage image;
        ASSERT_TRUE(portrait(v, image)) << v;
        // The corners above the shoulders are background; a whitening pass
        // (every channel > 240 becomes 255) must change them to pure white.
        const Rgb corners[] = {image.palette[image.pixels[0]], image.palette[image.pixels[kSmallWidth - 1]]};
        for (const Rgb& c : corners) {
            EXPECT_EQ(c, kBackground) << v;
            EXPECT_TRUE(c.r > 240 && c.g > 240 && c.b > 240) << v;
            EXPECT_TRUE(c.r < 255 && c.g < 255 && c.b < 255) << v;
        }
        int figure = 0;
        // Pixels are compared by colour, not by palette index, so a second palette entry with the
        // background colour would still count as background.
        for (std::uint8_t i : image.pixels)
            figure += image.palette[i] == kBackground ? 0 : 1;
        // A quarter of the 34 x 42 pixels is 357, and the figure has to cover more than that.
        EXPECT_GT(figure, kSmallWidth * kSmallHeight / 4) << v << ": a head and shoulders, not an empty frame";
        // The bottom row is clothes across the middle.
        EXPECT_FALSE(image.palette[image.pixels[(kSmallHeight - 1) * kSmallWidth + kSmallWidth / 2]] == kBackground);
        all.push_back(image);
    }
    // Each pair is compared once. Two variants may share the palette or the pixels, but not both.
    for (std::size_t a = 0; a < all.size(); ++a)
        for (std::size_t b = a + 1; b < all.size(); ++b)
            EXPECT_FALSE(all[a].palette == all[b].palette && all[a].pixels == all[b].pixels)
                << "variants " << a + 1 << " and " << b + 1 << " are the same";

    SmallImage untouched;
    // Numbers on both sides of the valid range must be refused, not clamped to the nearest
    // portrait.
    for (int bad : {0, -1, kLastPortrait + 1})
        EXPECT_FALSE(portrait(bad, untouched)) << bad;
}

// ---- text record ----------------------------------------------------------

TEST(TextRecord, ResidentFieldsSitAtTheirPositions) {
    // The fields adjoin without gaps: each start is the previous start plus its width, up to 102 +
    // 8 = 110. A changed width therefore moves everything behind it.
    struct Case { const char* key; int start, width; std::u16string value; } cases[] = {
        {"name", 0, 15, u"张三"},          {"sex", 15, 1, u"1"},
        {"nation", 16, 2, u"01"},          {"birth", 18, 8, u"19900307"},
        {"address", 26, 35, u"北京市东城区"}, {"number", 61, 18, u"11010119900307123X"},
        {"authority", 79, 15, u"北京市公安局"}, {"valid_from", 94, 8, u"20150101"},
        {"valid_to", 102, 8, u"长期"},
    };
    FieldValues values;
    for (const Case& c : cases)
        values[c.key] = c.value;
    const TextRecord r = residentRecord(values);
    for (const Case& c : cases) {
        std::u16string want = c.value;
        // A short value is padded on the right with spaces, so the comparison covers the whole
        // field and would also show leftovers behind the text.
        want.resize(c.width, u' ');
        EXPECT_EQ(chars(r, c.start, c.width), want) << c.key;
    }
    // Characters 110 to 127 are unused in this layout and stay blank. That includes position 124,
    // where the other layouts carry their type letter.
    EXPECT_EQ(chars(r, 110, 18), spaces(18));
    EXPECT_FALSE(isForeignRecord(r.data()));
}

TEST(TextRecord, ForeignFieldsSitAtTheirPositionsAndType124IsI) {
    // Up to 110 the dates sit where the resident record has them, but the birth date, card version
    // and authority code use the area that is blank there. The last field ends at 120 + 4 = 124,
    // directly before the type letter.
    struct Case { const char* key; int start, width; std::u16string value; } cases[] = {
        {"en_name", 0, 60, u"SMITH,JOHN"}, {"sex", 60, 1, u"2"},
        {"number", 61, 15, u"CAN110079010101"}, {"nationality", 76, 3, u"CAN"},
        {"cn_name", 79, 15, u"史密斯"},     {"valid_from", 94, 8, u"20200101"},
        {"valid_to", 102, 8, u"20300101"}, {"birth", 110, 8, u"19790101"},
        {"card_version", 118, 2, u"01"},   {"authority_code", 120, 4, u"1100"},
    };
    FieldValues values;
    for (const Case& c : cases)
        values[c.key] = c.value;
    const TextRecord r = foreignRecord(values);
    for (const Case& c : cases) {
        std::u16string want = c.value;
        want.resize(c.width, u' ');
        EXPECT_EQ(chars(r, c.start, c.width), want) << c.key;
    }
    EXPECT_EQ(chars(r, 124, 4), u"I   ");
    EXPECT_TRUE(isForeignRecord(r.data()));
    // Little-endian: character 124 is the bytes 'I', 0.
    EXPECT_EQ(r[248], 'I');
    EXPECT_EQ(r[249], 0);
}

TEST(TextRecord, PermitIsTheResidentLayoutWithPassNumberIssueCountAndJ) {
    const TextRecord r = permitRecord({{"name", u"陈大文"}, {"number", u"810000199203150124"},
                                       {"pass_number", u"H60218473"}, {"issue_count", u"01"}});
    EXPECT_EQ(chars(r, 0, 3), u"陈大文");
    EXPECT_EQ(chars(r, 61, 18), u"810000199203150124");
    // The nine characters of the pass number and the two of the issue count are adjacent, filling
    // 110 to 120.
    EXPECT_EQ(chars(r, 110, 11), u"H6021847301");
    // Positions 121 to 123 stay blank, the J stands at 124 and three more blanks complete the 128
    // characters.
    EXPECT_EQ(chars(r, 121, 7), u"   J   ");
    EXPECT_EQ(textInfo(r.data(), 1), u"陈大文") << "read like a resident record";
}

TEST(TextRecord, Foreign2023NameRunsOverBothPieces) {
    const std::u16string name = u"FITZGERALD-MONTGOMERY,ALEXANDRA CHARLOTTE ROSE";  // 46 characters
    const TextRecord r = foreign2023Record({{"en_name", name}, {"cn_name", u"费茨"}, {"sex", u"2"},
                                            {"renewal_count", u"01"}, {"birth", u"19850912"},
                                            {"number", u"931036198509120147"}, {"nationality", u"AUS"},
                                            {"previous_link", u"AUS"}});
    EXPECT_EQ(chars(r, 0, 2), u"费茨");
    // Sex, renewal count and birth date run together here: "2", "01" and "19850912". The renewal
    // count takes the two characters that hold the nation code in a resident record.
    EXPECT_EQ(chars(r, 15, 11), u"20119850912");
    EXPECT_EQ(chars(r, 26, 35), name.substr(0, 35));
    // The first piece holds 35 characters and the remaining 11 go to 110 to 120, so this name of
    // 46 fills both pieces exactly.
    EXPECT_EQ(chars(r, 110, 11), name.substr(35));
    EXPECT_EQ(chars(r, 121, 7), u"AUSYAUS");
    EXPECT_FALSE(isForeignRecord(r.data()));
    EXPECT_TRUE(isForeign2023Record(r.data()));
    // Reading the name has to join the two pieces again; the first field alone would end in the
    // middle of it.
    EXPECT_EQ(textInfo(r.data(), 1), name);
    EXPECT_EQ(textInfo(r.data(), 2), u"女");
    EXPECT_EQ(textInfo(r.data(), 6), u"931036198509120147");
    EXPECT_EQ(textInfo(r.data(), 7), u"") << "no authority code on this card";
}

TEST(TextRecord, LongValuesAreCutAndNonBmpCharactersReplaced) {
    // The name has 17 characters for a field of 15, and the sex has two for a field of one.
    const TextRecord r = residentRecord({{"name", u"一二三四五六七八九十一二三四五六七"}, {"sex", u"12"},
                                         {"nation", u"\xD840\xDC00" u"1"}});
    EXPECT_EQ(chars(r, 0, 15), u"一二三四五六七八九十一二三四五");
    EXPECT_EQ(chars(r, 15, 1), u"1");
    // The surrogate pair becomes one replacement character, not two. With two, the field of two
    // characters would be full and the "1" lost.
    EXPECT_EQ(chars(r, 16, 2), u"\xFFFD" u"1");
    EXPECT_EQ(chars(r, 18, 8), spaces(8)) << "the neighbour is not overwritten";
    const TextRecord f = foreignRecord({{"name", u"史密斯"}});
    EXPECT_EQ(chars(f, 79, 3), u"史密斯") << "name stands in for cn_name";
}

TEST(TextInfo, ResidentIndexesTrimAndMapCodes) {
    const TextRecord r = residentRecord({{"name", u" 张 三"}, {"sex", u"2"}, {"nation", u"56"},
                                         {"birth", u"19900307"}, {"address", u"北京市东城区"},
                                         {"number", u"11010119900307123X"}, {"authority", u"北京市公安局东城分局"},
                                         {"valid_from", u"20150101"}, {"valid_to", u"长期"}});
    // The blank before the name and the one inside it are kept; just the padding behind the text
    // is trimmed. Indexes count from 1, so index i is compared with want[i - 1].
    const std::u16string want[] = {u" 张 三", u"女", u"基诺", u"19900307", u"北京市东城区", u"11010119900307123X",
                                   u"北京市公安局东城分局", u"20150101", u"长期"};
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(textInfo(r.data(), i), want[i - 1]) << "index " << i;
    // An index outside 1 to 9 and a null record both give an empty text, so callers get no error
    // from this function.
    for (int bad : {0, 10, -1})
        EXPECT_EQ(textInfo(r.data(), bad), u"") << bad;
    EXPECT_EQ(textInfo(nullptr, 1), u"");
}

TEST(TextInfo, SexAndNationCodeTables) {
    // Codes outside the tables come back as they are, such as sex "3" or nation "57". A single "9"
    // is not completed to "09", and a blank field gives an empty text.
    struct Case { std::u16string sex, sexText, nation, nationText; } cases[] = {
        {u"1", u"男", u"01", u"汉"},     {u"2", u"女", u"02", u"蒙古"},
        {u"0", u"未知", u"29", u"柯尔克孜"}, {u"9", u"未说明", u"97", u"其他"},
        {u"3", u"3", u"98", u"外国血统中国籍人士"}, {u"", u"", u"57", u"57"},
        {u"X", u"X", u"00", u"00"},      {u"1", u"男", u"9", u"9"},
    };
    for (const Case& c : cases) {
        const TextRecord r = residentRecord({{"sex", c.sex}, {"nation", c.nation}});
        EXPECT_EQ(textInfo(r.data(), 2), c.sexText);
        EXPECT_EQ(textInfo(r.data(), 3), c.nationText);
    }
}

TEST(TextInfo, ForeignRecordHasItsOwnNumbering) {
    const TextRecord r = foreignRecord({{"en_name", u"SMITH,JOHN"}, {"sex", u"1"}, {"number", u"CAN110079010101"},
                                        {"nationality", u"CAN"}, {"cn_name", u"史密斯"}, {"valid_from", u"20200101"},
                                        {"valid_to", u"20300101"}, {"birth", u"19790101"}, {"authority_code", u"1100"}});
    // Sex and the validity dates keep their resident indexes, but 3 is the nationality, 4 the
    // birth date, 5 the Chinese name and 7 the authority code. A caller must know the record type
    // before it labels a field.
    const std::u16string want[] = {u"SMITH,JOHN", u"男", u"CAN", u"19790101", u"史密斯", u"CAN110079010101",
                                   u"1100", u"20200101", u"20300101"};
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(textInfo(r.data(), i), want[i - 1]) << "index " << i;
}

TEST(TextInfo, AFieldEndsAtAZeroCharacter) {
    TextRecord r = residentRecord({{"name", u"ABCDEF"}});
    r[6] = r[7] = 0;  // character 3
    EXPECT_EQ(textInfo(r.data(), 1), u"ABC");
}

// ---- card file ------------------------------------------------------------

TEST(CardFile, ParsesReaderAndCardSections) {
    const CardFile f = parsed(
        "\xEF\xBB\xBF; a card\r\n"
        "[Reader]\r\n"
        "Connection = COM   ; the port that answers\r\n"
        "port = COM3\r\n"
        "sam = 0102030405060708090a0b0c0d0e0F10\r\n"
        "hang = USB_ReadCard\r\n"
        "hang_ms = 12000\r\n"
        "\r\n"
        "[card]\r\n"
        "kind = resident\r\n"
        "name = 张三  \r\n"
        "address = \"北京市;东城区 \"  ; quoted keeps ; and the blank\r\n"
        "number=11010119900307123X#not a comment without a blank before\r\n"
        "valid_to = 长期\r\n"
        "photo = 3\r\n");
    EXPECT_EQ(f.connection, Connection::Com);
    EXPECT_EQ(f.port, "COM3");
    EXPECT_EQ(f.sam[0], 0x01);
    EXPECT_EQ(f.sam[14], 0x0F);
    EXPECT_EQ(f.sam[15], 0x10);
    EXPECT_EQ(f.hang, "USB_ReadCard");
    EXPECT_EQ(f.hangMs, 12000);
    EXPECT_EQ(f.kind, CardKind::Resident);
    EXPECT_EQ(f.fields.at("name"), u"张三");
    EXPECT_EQ(f.fields.at("address"), u"北京市;东城区 ");
    EXPECT_EQ(f.fields.at("number"), u"11010119900307123X#not a comment without a blank before");
    EXPECT_EQ(f.fields.at("valid_to"), u"长期");
    EXPECT_EQ(f.photo, "3");
}

TEST(CardFile, Defaults) {
    // No [card] section means no card, while an empty kind inside such a section means a resident
    // card. The kind value is read without regard to case.
    struct Case { const char* text; Connection connection; CardKind kind; } cases[] = {
        {"", Connection::Usb, CardKind::None},
        {"[reader]\nconnection = hid\n", Connection::Hid, CardKind::None},
        {"[reader]\nconnection = none\n", Connection::None, CardKind::None},  // no reader attached
        {"[card]\nname = x\n", Connection::Usb, CardKind::Resident},  // a [card] without kind
        {"[card]\nkind = none\n", Connection::Usb, CardKind::None},
        {"[card]\nkind = Foreign\n", Connection::Usb, CardKind::Foreign},
    };
    for (const Case& c : cases) {
        const CardFile f = parsed(c.text);
        EXPECT_EQ(f.connection, c.connection) << c.text;
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(f.sam, (std::array<std::uint8_t, kSamSize>{})) << c.text;
    }
}

TEST(CardFile, RefusesBrokenFilesNamingTheLine) {
    struct Case { const char* text; const char* errorPart; } cases[] = {
        {"[reader]\nconnection = serial\n", "line 2"},
        {"[reader]\nconnection = com\n", "line 2: connection = com needs a port"},
        {"[reader]\nport = COM1234567\n", "1 to 9"},
        {"[reader]\nsam = 0102\n", "32 hexadecimal"},
        {"[reader]\nsam = 0102030405060708090a0b0c0d0e0fzz\n", "32 hexadecimal"},
        {"[reader]\nspeed = 9600\n", "unknown key 'speed'"},
        {"[reader]\nhang = USB_ReadCard\nhang_ms = 0\n", "line 3: hang_ms must be"},
        {"[reader]\nhang_ms = 12s\n", "hang_ms must be"},
        {"[reader]\nhang_ms = 99999999\n", "hang_ms must be"},
        {"[card]\nnmae = x\n", "line 2: unknown key 'nmae'"},
        {"[card]\nkind = passport\n", "kind must be"},
        {"[card]\nphoto =\n", "photo"},
        {"[cards]\n", "unknown section"},
        {"[card\n", "malformed section"},
        {"name = x\n", "before any section"},
        {"[card]\njust text\n", "expected key = value"},
        {"[card]\nname = \"open\n", "unterminated"},
        {"[card]\nname = \"a\" b\n", "unterminated"},
        {"[card]\nname = \xD5\xC5\xC8\xFD\n", "not UTF-8"},  // saved as GBK
    };
    for (const Case& c : cases) {
        CardFile f;
        std::string error;
        EXPECT_FALSE(parseCardFile(c.text, f, error)) << c.text;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(CardFile, Utf8DecodingIsStrict) {
    struct Case { std::string in; bool ok; std::u16string out; } cases[] = {
        {"A\xC3\xA9", true, u"A\u00E9"},
        {"\xE5\xBC\xA0", true, u"张"},
        {"\xF0\xA0\x80\x80", true, u"\xD840\xDC00"},
        {"\xC0\xAF", false, u""},          // overlong
        {"\xE0\x80\xAF", false, u""},      // overlong
        {"\xED\xA0\x80", false, u""},      // encoded surrogate
        {"\xE5\xBC", false, u""},          // cut short
        {"\x80", false, u""},              // stray continuation
        {"\xF4\x90\x80\x80", false, u""},  // beyond U+10FFFF
    };
    for (const Case& c : cases) {
        // The preset text shows that a failed decoding does not leave a partial result in the
        // output.
        std::u16string out = u"unchanged";
        EXPECT_EQ(utf8ToUtf16(c.in, out), c.ok) << c.in;
        if (c.ok)
            EXPECT_EQ(out, c.out);
        else
            EXPECT_EQ(out, u"unchanged");
    }
}

TEST(CardFile, BuildsTheRecordsOfTheCard) {
    // One setup serves all the builds below, so each must replace what the one before left: the
    // portrait has to give way to an empty photo, and hasCard has to return to false.
    CardSetup setup;
    std::string error;
    // No photo key is given, so the card receives portrait 1.
    ASSERT_TRUE(buildCard(parsed("[card]\nkind = foreign\nen_name = SMITH,JOHN\n"), "", setup, error)) << error;
    EXPECT_TRUE(setup.hasCard);
    EXPECT_TRUE(isForeignRecord(setup.text.data()));
    SmallImage image, variant1;
    ASSERT_TRUE(portrait(1, variant1));
    ASSERT_TRUE(decodeRecord(setup.photo.data(), setup.photo.size(), image)) << "default photo";
    EXPECT_EQ(image.pixels, variant1.pixels);

    ASSERT_TRUE(buildCard(parsed("[card]\nphoto = none\n"), "", setup, error)) << error;
    EXPECT_EQ(setup.photo, Record{});

    EXPECT_FALSE(buildCard(parsed("[card]\nphoto = 9\n"), "", setup, error));
    EXPECT_NE(error.find("no built-in portrait 9"), std::string::npos) << error;

    ASSERT_TRUE(buildCard(parsed("[card]\nkind = none\n"), "", setup, error));
    EXPECT_FALSE(setup.hasCard);
}

TEST(CardFile, PhotoPathIsTakenBesideTheCardFile) {
    SmallImage image;
    ASSERT_TRUE(portrait(4, image));
    const Record four = encodeRecord(image);
    TempFile photo("sim_selftest_photo.wlt", std::string(four.begin(), four.end()));
    // The name is valid and the file exists, but 100 bytes cannot be a record, so loading must
    // fail on the content and not on the path.
    TempFile shortPhoto("sim_selftest_short.wlt", std::string(100, 'x'));
    TempFile card("sim_selftest_card.ini", "[card]\nkind = resident\nname = x\nphoto = sim_selftest_photo.wlt\n");
    TempFile badCard("sim_selftest_bad.ini", "[card]\nphoto = sim_selftest_short.wlt\n");

    CardSetup setup;
    std::string error;
    ASSERT_TRUE(loadCardFile(card.path, setup, error)) << error;
    // The card file names the photo without a folder, so equal records prove that the card file's
    // own folder was put in front.
    EXPECT_EQ(setup.photo, four);
    EXPECT_EQ(textInfo(setup.text.data(), 1), u"x");

    EXPECT_FALSE(loadCardFile(badCard.path, setup, error));
    EXPECT_NE(error.find("not a 1024-byte photo record"), std::string::npos) << error;
    EXPECT_FALSE(loadCardFile(card.path + ".missing", setup, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// Bytes from 0x81 to 0xFE start a two-byte GBK character, and the byte after them belongs to it
// whatever its value.
bool gbkLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

TEST(CardFile, FolderEndsAtTheLastSeparatorThatIsNoTrailByte) {
    // The length includes the separator: "C:\cards\" gives 9, and a bare file name gives 0. With
    // the lead byte test the 0x5C after 0xD5 is skipped; without it the same path gives 9 + 2 =
    // 11.
    struct Case { const char* path; LeadBytePredicate lead; std::size_t length; } cases[] = {
        {"C:\\cards\\card.ini", gbkLead, 9},
        {"C:/cards/card.ini", gbkLead, 9},
        {"card.ini", gbkLead, 0},
        {"", gbkLead, 0},
        {"C:\\\xD5\x5C\\card.ini", gbkLead, 6},     // folder 誠
        {"C:\\cards\\\xD5\x5C.ini", gbkLead, 9},    // file 誠.ini
        {"C:\\cards\\\xD5\x5C.ini", nullptr, 11},   // without the code page: the trail byte counts
        {"C:\\cards\\\xD5", gbkLead, 9},             // a lead byte at the end stands alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(folderLength(c.path, c.lead), c.length) << c.path;
}

#ifdef SIM_SAMPLE_CARDS_DIR
TEST(CardFile, SampleCardsLoad) {
    CardSetup setup;
    std::string error;
    ASSERT_TRUE(loadCardFile(SIM_SAMPLE_CARDS_DIR "/resident.ini", setup, error)) << error;
    EXPECT_TRUE(setup.hasCard);
    EXPECT_FALSE(isForeignRecord(setup.text.data()));
    // A number of 18 characters fills its field completely, so nothing was trimmed from it.
    EXPECT_EQ(textInfo(setup.text.data(), 6).size(), 18u);

    ASSERT_TRUE(loadCardFile(SIM_SAMPLE_CARDS_DIR "/foreign.ini", setup, error)) << error;
    EXPECT_TRUE(isForeignRecord(setup.text.data()));
    EXPECT_NE(textInfo(setup.text.data(), 1).find(u','), std::u16string::npos) << "English name with a comma";
    SmallImage image, two;
    ASSERT_TRUE(portrait(2, two));
    ASSERT_TRUE(decodeRecord(setup.photo.data(), setup.photo.size(), image));
    EXPECT_EQ(image.pixels, two.pixels);

    ASSERT_TRUE(loadCardFile(SIM_SAMPLE_CARDS_DIR "/permit.ini", setup, error)) << error;
    EXPECT_EQ(chars(setup.text, 124, 1), u"J");
    EXPECT_EQ(chars(setup.text, 0, 2), u"陈\x4dae") << "a name outside GBK";
    ASSERT_TRUE(loadCardFile(SIM_SAMPLE_CARDS_DIR "/foreign2023.ini", setup, error)) << error;
    EXPECT_TRUE(isForeign2023Record(setup.text.data()));
    // At 46 characters the sample name is longer than the 35 of the first piece, so this file
    // exercises the joined name.
    EXPECT_EQ(textInfo(setup.text.data(), 1).size(), 46u);
}
#endif

// ---- bitmap file name -----------------------------------------------------

TEST(BmpPath, ExtensionIsReplacedBesideThePhotoFile) {
    // A dot counts as the start of an extension only behind the last separator, so the one in
    // my.dir stays. Of several dots in the file name the last one decides: zp.x.wlt becomes
    // zp.x.bmp.
    struct Case { const char* in; const char* out; } cases[] = {
        {"C:\\Temp\\zp.wlt", "C:\\Temp\\zp.bmp"},
        {"C:\\Temp\\zp", "C:\\Temp\\zp.bmp"},
        {"C:\\my.dir\\zp", "C:\\my.dir\\zp.bmp"},
        {"a/b.c/zp.x.wlt", "a/b.c/zp.x.bmp"},
        {"zp.wlt", "zp.bmp"},
        {"", ".bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(simwlt::bmpPathFor(c.in), c.out) << c.in;
}
