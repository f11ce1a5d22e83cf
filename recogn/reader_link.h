// reader_link.h - the link to the reader: how it is connected (the kind, the
// serial port's name, plugin.ini where a searched port is remembered),
// whether it still answers there, and the two reads of a card pass over it.
//
// Initialisation detects the connection once; every open of the reads then
// reports whether the reader answered, and once it is lost (reader_presence.h)
// find searches for it again with the same detection order before a pass,
// which goes on over the connection found. The reader's state is shown to
// whoever the link was given (index 29) each time an open or a search tells
// it anew. Used from one thread at a time: initialisation's, then the card
// pass's.
#ifndef RECOGN_READER_LINK_H
#define RECOGN_READER_LINK_H

#include <atomic>
#include <functional>
#include <string>

#include "card_read.h"
#include "reader_presence.h"
#include "reader_connection.h"
#include "vendor_calls.h"

class ReaderLink {
public:
    using StateShown = std::function<void(const cardtext::ReaderState&)>;

    ReaderLink(VendorCalls& vendor, StateShown shown);
    ReaderLink(const ReaderLink&) = delete;
    ReaderLink& operator=(const ReaderLink&) = delete;

    // Start-up detection, without log lines: the serial port named in
    // plugin.ini (`iniPath`, "" for none), the port the vendor's search finds
    // (then written to plugin.ini), USB, HID. None when nothing answered.
    PortType detect(const std::string& iniPath);

    // Before a pass: true when the reader is there, or was lost and has been
    // found again now. A search gives way, between two steps, to a stop
    // asked through `stop` (may be null).
    bool find(const std::atomic<int>* stop);

    // The two reads of a card pass: the first (with the SAM identifier) into
    // `card`'s records, the second once more, and their comparison; on Read
    // the card's text is the second read's. NoCard: the first read failed
    // (typically no card on the reader); Failed: the second read failed, or
    // no connection was detected (then no vendor call is made); Changed: the
    // two reads differ (a card swapped between them).
    enum class ReadResult { Read, NoCard, Failed, Changed };
    ReadResult read(CardRead& card);

    PortType connection() const { return m_nPortType; }

    // A connection kind's log tag and texts (port_read.cpp).
    struct PortTexts;

private:
    // The detection order; a stop asked through `stop` ends it between two steps.
    PortType detectConnection(const std::atomic<int>* stop);
    // Every open of the detected connection reports its result here.
    void noteOpen(bool opened);
    void show(bool present);
    bool openReady(PortType kind, const PortTexts& texts);
    int firstRead(PortType kind, unsigned char* text, unsigned char* photo);
    int secondRead(PortType kind, unsigned char* text, unsigned char* photo);

    VendorCalls& m_vendor;
    const StateShown m_shown;
    PortType m_nPortType = PortType::None;
    char m_szComPort[kComPortSize] = {};
    std::string m_strIniPath;  // plugin.ini's full name; "" when it does not fit a path
    cardtext::ReaderPresence m_presence;
};

#endif
