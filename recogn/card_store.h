// card_store.h - the card-data store: the current card, the last foreign
// card, what the same-card test remembers, the reader's state as index 29
// shows it, and the whole-card records (indexes 27, 28) made for the current
// card. One lock guards all of it; each operation takes it once, to read or
// replace a value, and calls nothing outside the store while it holds it.
// Pure: the code-page conversions are handed in as functions and the lock is
// a standard mutex, so the store builds natively and runs under the
// sanitizers.
#ifndef RECOGN_CARD_STORE_H
#define RECOGN_CARD_STORE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "card.h"
#include "card_decode.h"
#include "reader_connection.h"

namespace cardtext {

// A UTF-16 text as narrow text in the code page given by number.
using WideToCodePage = std::function<std::string(unsigned int codePage, const std::wstring& text)>;

class CardStore {
public:
    // `narrow` makes the card numbers the same-card test compares, in the
    // code page each card was decoded in; `fromGbk` decodes the vendor's
    // GBK texts for the whole-card records.
    CardStore(WideToCodePage narrow, AnsiToWide fromGbk);
    CardStore(const CardStore&) = delete;
    CardStore& operator=(const CardStore&) = delete;

    // The current card; null before the first. A card taken away leaves a
    // card with no texts and the same photo.
    std::shared_ptr<const Card> current() const;
    // The last foreign card stored since the store was last emptied: the
    // groups a short foreign text lacks keep its values. Null when none.
    std::shared_ptr<const Card> lastForeign() const;
    // The number of the card of that list last reported, as narrow text in
    // its card's code page; "" when none is remembered.
    std::string reportedNumber(bool foreign) const;

    // Makes `card` the current card, with a serial of its own (1, 2, ...),
    // and remembers its number as reported; a foreign card is also the last
    // foreign card. Gives the card as stored.
    std::shared_ptr<const Card> store(Card card);
    // The card was taken away: when the current or the last foreign card
    // holds any text, the current card loses its texts (keeping its kind and
    // photo), the last foreign card and the reported numbers are forgotten.
    // A store that holds no text is left as it is.
    void clear();
    // A new watch reports the card on the reader again: the reported numbers
    // are forgotten, the card the host reads stays.
    void forgetReported();

    // What index 29 shows from now on.
    void showReader(const ReaderState& state);
    // Index 29's text.
    std::string readerStateRecord() const;

    // Index 27 (or 28 with the photo) of the current card: made once per
    // card, at the first call that asks for it, and shared by later calls;
    // "" for a card without texts, null when there is no card.
    std::shared_ptr<const std::string> wholeRecord(bool withPhoto);

private:
    struct Records;

    const WideToCodePage m_narrow;
    const AnsiToWide m_fromGbk;

    mutable std::mutex m_lock;
    std::shared_ptr<const Card> m_card;
    std::shared_ptr<const Card> m_lastForeign;
    std::string m_residentNumber, m_foreignNumber;
    std::uint64_t m_lastSerial = 0;
    ReaderState m_reader;
    std::shared_ptr<Records> m_records;  // of m_card, or of an earlier card
};

}  // namespace cardtext

#endif
