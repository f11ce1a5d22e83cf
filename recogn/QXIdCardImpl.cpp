// QXIdCardImpl.cpp - construction, destruction and the card-data store.
#include "QXIdCardImpl.h"

#include <cstdio>
#include <cstring>

#include "ansi.h"
#include "data_lock.h"

QXIdCardImpl::QXIdCardImpl() {
    InitializeCriticalSection(&m_csData);
    m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // without it the pause is a plain sleep
    std::memset(m_szTempPath, 0, sizeof m_szTempPath);
    std::memset(m_szComPort, 0, sizeof m_szComPort);
    std::memset(idcardData, 0, sizeof idcardData);
    std::memset(idcardImage, 0, sizeof idcardImage);
    std::memset(idcardDataA, 0, sizeof idcardDataA);
    std::memset(idcardImageA, 0, sizeof idcardImageA);
}

QXIdCardImpl::~QXIdCardImpl() {
    DeleteCriticalSection(&m_csData);
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
    // Only this object's own photo files go: another process sharing the
    // temp folder may have made the files there now. (DeinitIdCard has
    // removed them already, within its bound; this is for any other end.)
    deleteOwnPhotoFiles(0);
}

std::shared_ptr<const cardtext::Card> QXIdCardImpl::currentCard() {
    DataLock lock(m_csData);
    return m_card;
}

void QXIdCardImpl::clearIdCardInfo() {
    DataLock lock(m_csData);
    // Nothing to do for a store that holds no text (the last card's or the
    // foreign list's): a card that was never there has nothing to take away.
    const bool holds = (m_card && m_card->holdsFields()) || (m_lastForeignCard && m_lastForeignCard->holdsFields());
    if (!holds) return;
    // The photo stays: a card taken away leaves its photo retrievable.
    if (m_card) m_card = std::make_shared<const cardtext::Card>(cardtext::withoutTexts(*m_card));
    m_lastForeignCard.reset();
    m_reported.clear();
}

void QXIdCardImpl::storeCard(cardtext::Card card) {
    const bool foreign = card.foreign();
    const std::string number = codePageFromWide(card.codePage, card.field(foreign ? 4 : 8));
    DataLock lock(m_csData);
    card.serial = ++m_nLastSerial;
    auto stored = std::make_shared<const cardtext::Card>(std::move(card));
    m_card = stored;
    if (foreign) {
        m_lastForeignCard = stored;
        m_reported.foreignNumber = number;
    } else {
        m_reported.residentNumber = number;
    }
}
