// reader_port.h - the service's one door to recogn.dll. Every call of the
// library's exports that the service makes goes through this class, so how
// the library is reached (import library, or loaded at run time) is decided
// in reader_port.cpp alone.
//
// The library's rules hold for the caller: open, close, readOnce,
// startWatch and stopWatch from one thread at a time (ReaderService makes
// them on its library thread); fetchCard, cardStored and readerState from
// any thread, also inside the watch callback.
#ifndef IDCARD_SERVE_READER_PORT_H
#define IDCARD_SERVE_READER_PORT_H

#include <string>

#include "reader_view.h"
#include "recogn_library.h"

namespace idcard {
namespace serve {

class ReaderPort {
public:
    // Called on the library's worker thread for every card reported.
    using CardCallback = void (*)();

    // `library` is loaded and outlives the port.
    explicit ReaderPort(const RecognLibrary& library) : m_library(library), m_api(library.api) {}

    bool open();       // InitIdCard; true when a reader was found
    int close();       // DeinitIdCard's result (-2: a reader call never returned)
    bool readOnce();   // ReadIdCard; true when a card was read
    bool startWatch(CardCallback onCard);  // DiscernIdCard
    void stopWatch();  // StopIdCardDiscern

    // The current card with its photo, as the library gives it in one call
    // (UTF-8 JSON, fields and photo of one stored card); "" when nothing is
    // stored.
    std::string fetchCard();
    // Whether the library holds a card now (it forgets it when a pass of the
    // watch finds the reader empty).
    bool cardStored();
    // The reader's state (index 29); false when the library gives none.
    bool readerState(ReaderView* view);

    // The vendor library missing beside recogn.dll, or "" (see recogn_client.h).
    std::string missingLibrary();
    // recogn.dll's file version ("1.0.0.0"), "" when unknown.
    std::string libraryVersion();

private:
    const RecognLibrary& m_library;
    const RecognApi& m_api;
};

}  // namespace serve
}  // namespace idcard

#endif
