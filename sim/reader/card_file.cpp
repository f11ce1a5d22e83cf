// card_file.cpp - parser of the card file and builder of the records it
// describes.
#include "card_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "portraits.h"

namespace simcard {

namespace {

// Entries must be lower case, since parseCardFile lowers a key before isCardKey compares it.
// "kind" and "photo" are handled before this table is consulted.
const char* const kCardKeys[] = {
    "name",      "sex",      "nation",   "birth",        "address",        "number",
    "authority", "valid_from", "valid_to", "en_name",    "cn_name",        "nationality",
    "card_version", "authority_code", "pass_number", "issue_count", "renewal_count", "previous_link",
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A marker counts only at the start or after a blank or tab: "a;b" keeps its semicolon, while "a
// ;b" ends at "a".
bool isComment(const std::string& s, std::size_t i) {
    return (s[i] == ';' || s[i] == '#') && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t');
}

// The value after '=': a "quoted" text is taken as it stands, otherwise a
// ';' or '#' after a blank starts a comment and the value is trimmed.
bool parseValue(const std::string& raw, std::string& value) {
    const std::string s = trim(raw);
    if (!s.empty() && s[0] == '"') {
        // The next quote ends the text, and there is no escape for a quote inside it. `" a;b " ;
        // note` yields " a;b " with its blanks and semicolon, because only a comment may follow
        // the closing quote.
        const std::size_t close = s.find('"', 1);
        if (close == std::string::npos)
            return false;
        const std::string rest = trim(s.substr(close + 1));
        if (!rest.empty() && rest[0] != ';' && rest[0] != '#')
            return false;
        value = s.substr(1, close - 1);
        return true;
    }
    std::size_t end = s.size();
    for (std::size_t i = 0; i < s.size(); ++i)
        if (isComment(s, i)) {
            end = i;
            break;
        }
    // Trimmed again because cutting off a comment leaves the blank that stood before it.
    value = trim(s.substr(0, end));
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A bad digit midway leaves the earlier bytes of `sam` already written. parseCardFile passes its
// local CardFile, so its caller never sees such a half-filled id.
bool parseSam(const std::string& s, std::array<std::uint8_t, kSamSize>& sam) {
    if (s.size() != 2 * kSamSize)
        return false;
    for (int i = 0; i < kSamSize; ++i) {
        const int hi = hexDigit(s[2 * i]), lo = hexDigit(s[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // The first digit is the high half: "A5" gives 10 << 4 | 5 = 165.
        sam[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return true;
}

bool isCardKey(const std::string& key) {
    for (const char* k : kCardKeys)
        if (key == k)
            return true;
    return false;
}

// Empty text is not a number here, so buildCard calls std::stoi only with at least one digit and
// no sign.
bool allDigits(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A colon in second place is enough, so "C:x.bin" also counts and buildCard puts no folder in
// front of it.
bool isAbsolutePath(const std::string& p) {
    return (!p.empty() && (p[0] == '\\' || p[0] == '/')) || (p.size() >= 2 && p[1] == ':');
}

bool readFile(const std::string& path, std::size_t limit, std::vector<char>& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // One byte more than the limit is asked for so that callers can tell a file that is too long:
    // with a limit of 1024, a larger file yields 1025 bytes.
    data.assign(limit + 1, 0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(in.gcount()));
    // Reaching the end early sets eofbit and failbit, which is normal for a file within the limit,
    // so only badbit counts as a failure.
    return !in.bad();
}

// Returns false so that a caller can report and leave in one statement.
bool fail(std::string& error, int line, const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
}

}  // namespace

bool utf8ToUtf16(const std::string& in, std::u16string& out) {
    std::u16string s;
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        // The lead byte settles how many trail bytes follow, the first payload bits, and the
        // smallest code point that may use this length.
        int extra;
        std::uint32_t cp, min;
        if (c < 0x80) {
            extra = 0, cp = c, min = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // i + extra is the index of the last byte needed, so this check must come before the loop
        // that reads the trail bytes.
        if (extra > 0 && i + extra >= in.size())
            return false;  // cut short
        for (int k = 1; k <= extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(in[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (t & 0x3F);
        }
        // `min` catches overlong forms: C0 80 decodes to 0, which is below 0x80. The other tests
        // reject values beyond Unicode and the surrogate range.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000) {
            // Splits the value into a surrogate pair. U+1F600 becomes 0xF600; its upper bits 0x3D
            // give D83D and its lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            s += static_cast<char16_t>(0xD800 + (cp >> 10));
            s += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            s += static_cast<char16_t>(cp);
        }
        i += 1 + extra;
    }
    // Assigned only here, so `out` keeps its old content when the input is rejected.
    out = s;
    return true;
}

bool parseCardFile(const std::string& utf8, CardFile& out, std::string& error) {
    CardFile file;
    std::string text = utf8;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);

    enum class Section { None, Reader, Card } section = Section::None;
    bool sawCard = false, sawKind = false;
    int lineNo = 0, connectionLine = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        const std::string line = trim(text.substr(pos, eol - pos));
        pos = eol + 1;
        ++lineNo;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;

        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            std::string rest = close == std::string::npos ? "x" : trim(line.substr(close + 1));
            if (!rest.empty() && rest[0] != ';' && rest[0] != '#')
                return fail(error, lineNo, "malformed section header");
            const std::string name = lower(trim(line.substr(1, close - 1)));
            if (name == "reader") {
                section = Section::Reader;
            } else if (name == "card") {
                section = Section::Card;
                sawCard = true;
            } else {
                return fail(error, lineNo, "unknown section [" + name + "]");
            }
            continue;
        }

        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail(error, lineNo, "expected key = value");
        const std::string key = lower(trim(line.substr(0, eq)));
        std::string value;
        if (!parseValue(line.substr(eq + 1), value))
            return fail(error, lineNo, "unterminated quoted value of '" + key + "'");
        std::u16string wide;
        if (!utf8ToUtf16(value, wide))
            return fail(error, lineNo, "value of '" + key + "' is not UTF-8 (save the file as UTF-8)");

        if (section == Section::Reader) {
            const std::string v = lower(value);
            if (key == "connection") {
                connectionLine = lineNo;
                if (v == "usb")
                    file.connection = Connection::Usb;
                else if (v == "hid")
                    file.connection = Connection::Hid;
                else if (v == "com")
                    file.connection = Connection::Com;
                else if (v == "none")
                    file.connection = Connection::None;
                else
                    return fail(error, lineNo, "connection must be usb, hid, com or none");
            } else if (key == "port") {
                if (value.empty() || value.size() > kMaxPortName)
                    return fail(error, lineNo, "port must have 1 to 9 characters");
                file.port = value;
            } else if (key == "hang") {
                if (value.empty() || value.size() > 32 ||
                    value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_") != std::string::npos)
                    return fail(error, lineNo, "hang must name an entry point, e.g. USB_ReadCard");
                file.hang = value;
            } else if (key == "hang_ms") {
                if (value.empty() || value.size() > 7 || value.find_first_not_of("0123456789") != std::string::npos ||
                    std::stoi(value) < 1)
                    return fail(error, lineNo, "hang_ms must be 1 to 9999999");
                file.hangMs = std::stoi(value);
            } else if (key == "sam") {
                if (!parseSam(value, file.sam))
                    return fail(error, lineNo, "sam must be 32 hexadecimal digits");
            } else {
                return fail(error, lineNo, "unknown key '" + key + "' in [reader]");
            }
        } else if (section == Section::Card) {
            if (key == "kind") {
                const std::string v = lower(value);
                if (v == "resident")
                    file.kind = CardKind::Resident;
                else if (v == "foreign")
                    file.kind = CardKind::Foreign;
                else if (v == "permit")
                    file.kind = CardKind::Permit;
                else if (v == "foreign2023")
                    file.kind = CardKind::Foreign2023;
                else if (v == "none")
                    file.kind = CardKind::None;
                else
                    return fail(error, lineNo, "kind must be resident, permit, foreign, foreign2023 or none");
                sawKind = true;
            } else if (key == "photo") {
                if (value.empty())
                    return fail(error, lineNo, "photo needs a variant number, none or a path");
                file.photo = value;
            } else if (isCardKey(key)) {
                file.fields[key] = wide;
            } else {
                return fail(error, lineNo, "unknown key '" + key + "' in [card]");
            }
        } else {
            return fail(error, lineNo, "key '" + key + "' before any section");
        }
    }
    if (sawCard && !sawKind)
        file.kind = CardKind::Resident;
    if (file.connection == Connection::Com && file.port.empty())
        return fail(error, connectionLine, "connection = com needs a port");
    out = file;
    return true;
}

bool buildCard(const CardFile& file, const std::string& baseDir, CardSetup& out, std::string& error) {
    CardSetup setup;
    // Copied before the kind is looked at, so the [reader] settings reach the caller even without
    // a card. In that case hasCard stays false and both records stay zero.
    setup.file = file;
    if (file.kind == CardKind::None) {
        out = setup;
        return true;
    }
    setup.hasCard = true;
    switch (file.kind) {
    case CardKind::Foreign: setup.text = foreignRecord(file.fields); break;
    case CardKind::Permit: setup.text = permitRecord(file.fields); break;
    case CardKind::Foreign2023: setup.text = foreign2023Record(file.fields); break;
    // Covers Resident; None has already returned above.
    default: setup.text = residentRecord(file.fields); break;
    }

    const std::string photo = file.photo.empty() ? "1" : file.photo;
    if (lower(photo) == "none") {
        setup.photo.fill(0);  // no decodable photo: the decoder rejects it
    } else if (allDigits(photo)) {
        simphoto::SmallImage image;
        // Four or more digits become -1, which portrait rejects, so std::stoi never meets a number
        // that overflows int. "002" still selects variant 2, while "0002" is refused.
        const int variant = photo.size() > 3 ? -1 : std::stoi(photo);
        if (!simphoto::portrait(variant, image)) {
            error = "photo: no built-in portrait " + photo + " (there are " +
                    std::to_string(simphoto::kFirstPortrait) + " to " + std::to_string(simphoto::kLastPortrait) + ")";
            return false;
        }
        setup.photo = simphoto::encodeRecord(image);
    } else {
        std::string path = photo;
        // The separator is added only if the folder lacks one: "cards" and "a.bin" give
        // "cards\a.bin", and so do "cards\" and "a.bin". An empty baseDir leaves the path relative
        // to the current folder.
        if (!isAbsolutePath(path) && !baseDir.empty())
            path = baseDir + (baseDir.back() == '\\' || baseDir.back() == '/' ? "" : "\\") + path;
        std::vector<char> data;
        if (!readFile(path, simphoto::kRecordSize, data)) {
            error = "photo: cannot read " + path;
            return false;
        }
        // The size must match exactly. Shorter files arrive at their own length and longer ones as
        // kRecordSize + 1 bytes, so both end here and the memcpy below has its full source.
        if (data.size() != simphoto::kRecordSize) {
            error = "photo: " + path + " is not a 1024-byte photo record";
            return false;
        }
        std::memcpy(setup.photo.data(), data.data(), simphoto::kRecordSize);
    }
    out = setup;
    return true;
}

// Scans forward from the start, since a trail byte can only be told from a separator by knowing
// the byte before it. For "ab\c" the separator at index 2 gives length 3. A lead byte that ends
// the path has no partner and is treated as a single character.
std::size_t folderLength(const std::string& path, LeadBytePredicate isLeadByte) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (isLeadByte != nullptr && isLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            ++i;  // the trail byte, whatever its value
            continue;
        }
        if (path[i] == '\\' || path[i] == '/')
            length = i + 1;
    }
    return length;
}

bool loadCardFile(const std::string& path, CardSetup& out, std::string& error, LeadBytePredicate isLeadByte) {
    std::vector<char> data;
    if (!readFile(path, kMaxCardFileBytes, data)) {
        error = "cannot read card file " + path;
        return false;
    }
    // readFile stops one byte past the limit, so an oversized file is noticed here without being
    // loaded whole.
    if (data.size() > kMaxCardFileBytes) {
        error = "card file " + path + " is larger than 64 KiB";
        return false;
    }
    CardFile file;
    std::string why;
    if (!parseCardFile(std::string(data.begin(), data.end()), file, why)) {
        error = path + ": " + why;
        return false;
    }
    // Without a separator the length is 0 and baseDir is empty.
    const std::string baseDir = path.substr(0, folderLength(path, isLeadByte));
    if (!buildCard(file, baseDir, out, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace simcard
