// reported_cards.h - the numbers of the cards already reported to the host,
// one per list: a card lying on the reader is reported once, not at every
// pass. Kept apart from the stored card, so that forgetting them (the worker
// starts or stops) leaves the card the host reads untouched.
#ifndef RECOGN_REPORTED_CARDS_H
#define RECOGN_REPORTED_CARDS_H

#include <string>

struct ReportedCards {
    // As the number's narrow text, in the code page of the card's decoding.
    std::string residentNumber, foreignNumber;
    void clear() {
        residentNumber.clear();
        foreignNumber.clear();
    }
};

#endif
