// fuzz_joined_record.cpp - the records a host splits or parses: fields made
// from any bytes join (GetIdCardData index 20) and split at ";" back to
// themselves, and any bytes as a whole-card record (index 27) reach the
// command-line host's card view and every output format without a crash,
// the JSON always valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "whole_card_view.h"
#include "card_text.h"
#include "card_view.h"
#include "format.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Strict UTF-8 check, as the JSON output promises.
bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        unsigned int cp = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        static const unsigned int kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// The joined record cut at ";", as a host splits it.
std::vector<std::string> split(const std::string& joined) {
    std::vector<std::string> parts(1);
    for (char c : joined) {
        if (c == ';') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Fields: the input cut at zero bytes, with ';' taken out of them (the
    // decoders' fields never hold one).
    std::vector<std::string> fields(1);
    for (char c : bytes) {
        if (c == '\0') {
            fields.emplace_back();
        } else if (c != ';') {
            fields.back() += c;
        }
    }
    std::vector<const std::string*> pointers;
    for (const std::string& f : fields) pointers.push_back(&f);
    const std::string joined = cardtext::joinFields(pointers);
    check(split(joined) == fields);

    // The input itself as a whole-card record from the library.
    idcard::CardView view;
    if (idcard::viewFromCardJson(bytes, &view)) {
        const std::string path = "photo.bmp";
        check(validUtf8(idcard::formatReadJson(view, &path)));
        check(validUtf8(idcard::formatWatchJson(view)));
        check(idcard::formatWatchText(1, view).find('\n') == idcard::formatWatchText(1, view).size() - 1);
        idcard::formatReadText(view, path);
    }
    return 0;
}
