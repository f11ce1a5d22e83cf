// card_file.h - the card file a person writes to drive the simulated reader:
// a UTF-8 INI file with a [reader] and a [card] section (format in
// sim/README.md). Parsing and building the card's records are pure C++ so
// they can be tested without Windows.
#ifndef SIM_CARD_FILE_H
#define SIM_CARD_FILE_H

#include <array>
#include <cstdint>
#include <string>

#include "photo_format.h"
#include "text_record.h"

namespace simcard {

enum class Connection { Usb, Hid, Com, None };  // None: no reader attached
enum class CardKind { Resident, Foreign, Permit, Foreign2023, None };

enum { kSamSize = 16, kMaxPortName = 9, kMaxCardFileBytes = 64 * 1024 };

struct CardFile {
    // [reader]
    Connection connection = Connection::Usb;
    std::string port;  // com: the one port that answers; the search finds it too
    std::array<std::uint8_t, kSamSize> sam{};  // 16 zero bytes when not given
    std::string hang;  // an entry point ("USB_ReadCard") whose calls never return while the file says so
    int hangMs = 0;    // with hang: its calls return after this many ms instead (0: never)
    // [card]; no [card] section means no card on the reader
    CardKind kind = CardKind::None;
    FieldValues fields;  // the text keys, values decoded to UTF-16
    std::string photo;   // "" (the default portrait), "none", a variant number or a path
};

// The records the reader serves for a card file.
struct CardSetup {
    CardFile file;
    bool hasCard = false;
    TextRecord text{};
    simphoto::Record photo{};
};

// Parses the text of a card file. On failure `error` says what and on which
// line, and `out` is unspecified.
bool parseCardFile(const std::string& utf8, CardFile& out, std::string& error);

// Builds the records of a parsed card file; a relative photo path is taken
// from `baseDir` (the card file's folder, "" for the current one).
bool buildCard(const CardFile& file, const std::string& baseDir, CardSetup& out, std::string& error);

// True when a byte starts a double-byte character of the code page the
// narrow paths are in.
typedef bool (*LeadBytePredicate)(unsigned char byte);

// Length of the folder part of `path`, its last separator ("\\" or "/")
// included; a trail byte of a double-byte character (0x5C in many GBK
// characters) is never taken for one. 0 when there is no separator.
// Without a predicate every byte is a character of its own.
std::size_t folderLength(const std::string& path, LeadBytePredicate isLeadByte);

// Reads, parses and builds the card file at `path` (a narrow path of the
// platform's file functions, double-byte characters told by `isLeadByte`).
bool loadCardFile(const std::string& path, CardSetup& out, std::string& error,
                  LeadBytePredicate isLeadByte = nullptr);

// Strict UTF-8 to UTF-16 (overlong forms, surrogates and stray bytes fail).
bool utf8ToUtf16(const std::string& in, std::u16string& out);

}  // namespace simcard

#endif
