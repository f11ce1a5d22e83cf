// card_store.cpp - the card-data store of card_store.h.
#include "card_store.h"

#include <utility>

#include "card_record.h"

namespace cardtext {

// The whole-card records of one card. Each is made outside the store's lock
// (index 28's PNG takes a millisecond), once: a second caller waits for the
// first one's text instead of making its own.
struct CardStore::Records {
    explicit Records(std::shared_ptr<const Card> of) : card(std::move(of)) {}
    const std::shared_ptr<const Card> card;
    std::once_flag wholeOnce, withPhotoOnce;
    std::string whole, withPhoto;
};

CardStore::CardStore(WideToCodePage narrow, AnsiToWide fromGbk)
    : m_narrow(std::move(narrow)), m_fromGbk(std::move(fromGbk)) {}

std::shared_ptr<const Card> CardStore::current() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_card;
}

std::shared_ptr<const Card> CardStore::lastForeign() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastForeign;
}

std::string CardStore::reportedNumber(bool foreign) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return foreign ? m_foreignNumber : m_residentNumber;
}

std::shared_ptr<const Card> CardStore::store(Card card) {
    const bool foreign = card.foreign();
    std::string number = m_narrow(card.codePage, card.field(foreign ? 4 : 8));
    const auto made = std::make_shared<Card>(std::move(card));
    std::lock_guard<std::mutex> lock(m_lock);
    made->serial = ++m_lastSerial;
    m_card = made;
    if (foreign) {
        m_lastForeign = made;
        m_foreignNumber = std::move(number);
    } else {
        m_residentNumber = std::move(number);
    }
    return made;
}

void CardStore::clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    // A card that was never there has nothing to take away.
    const bool holds = (m_card && m_card->holdsFields()) || (m_lastForeign && m_lastForeign->holdsFields());
    if (!holds) return;
    // The photo stays: a card taken away leaves its photo retrievable.
    if (m_card) m_card = std::make_shared<const Card>(withoutTexts(*m_card));
    m_lastForeign.reset();
    m_residentNumber.clear();
    m_foreignNumber.clear();
}

void CardStore::forgetReported() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_residentNumber.clear();
    m_foreignNumber.clear();
}

void CardStore::showReader(const ReaderState& state) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reader = state;
}

std::string CardStore::readerStateRecord() const {
    ReaderState state;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        state = m_reader;
    }
    return readerStateJson(state);
}

std::shared_ptr<const std::string> CardStore::wholeRecord(bool withPhoto) {
    std::shared_ptr<Records> records;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_card) return nullptr;
        if (!m_records || m_records->card != m_card) m_records = std::make_shared<Records>(m_card);
        records = m_records;
    }
    std::string& text = withPhoto ? records->withPhoto : records->whole;
    std::call_once(withPhoto ? records->withPhotoOnce : records->wholeOnce, [&] {
        text = withPhoto ? wholeCardRecordWithPhoto(*records->card, m_fromGbk)
                         : wholeCardRecord(*records->card, m_fromGbk);
    });
    return std::shared_ptr<const std::string>(records, &text);
}

}  // namespace cardtext
