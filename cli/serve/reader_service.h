// reader_service.h - the card reader as the service's endpoints use it: one
// library, many requests.
//
// Every call the library takes from one thread at a time runs on the
// LibraryThread. A read while another read, a watch start or stop runs
// answers "busy" at once (409) rather than queueing behind the reader.
// While the watch runs (at least one /v1/events subscriber) the library
// refuses ReadIdCard, so a read answers the card the watch holds now, or
// "no_card" when the reader is empty. The first subscriber starts the watch,
// the last one to leave stops it; a removal poll pushes "removed" when the
// library forgets the card (a pass of the watch found the reader empty).
// The reader's state (the library's index 29) is looked at after every
// library job and at every removal poll; while the watch runs a change is
// pushed as "reader_lost" or "reader_found", and /v1/status gives the last
// one seen.
#ifndef IDCARD_SERVE_READER_SERVICE_H
#define IDCARD_SERVE_READER_SERVICE_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "answer_json.h"
#include "event_hub.h"
#include "library_thread.h"
#include "reader_port.h"

namespace idcard {
namespace serve {

struct Reply {
    int status = 200;
    Json body;
};

class ReaderService {
public:
    ReaderService(ReaderPort& port, std::string serviceVersion);
    ~ReaderService();  // shutdown()
    ReaderService(const ReaderService&) = delete;
    ReaderService& operator=(const ReaderService&) = delete;

    // The first InitIdCard; false when no reader answers now (every read and
    // subscription tries again).
    bool start();
    Reply status();
    Reply read();

    // Adds a subscriber and starts the watch for the first. 0 when the watch
    // cannot run, with the error object in `error`.
    int subscribe(EventHub::Sink sink, Json* error);
    void unsubscribe(int id);

    // Stops the watch and deinitialises the library; later calls do nothing.
    void shutdown();

private:
    static void onCardReported();
    bool openLocked();  // on the library thread
    Reply currentCard();
    void startRemovalPoll();
    void stopRemovalPoll();
    void pollRemoval();
    // Looks at the reader's state; pushes a change while watching.
    void noteReaderState();

    ReaderPort& port_;
    const std::string version_;
    std::string libraryVersion_;  // set by start()
    LibraryThread library_;
    EventHub hub_;
    std::atomic<bool> open_{false};
    std::atomic<bool> reading_{false};
    std::atomic<bool> watching_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> cardShown_{false};  // a card event went out and no removal since
    std::string missingLibrary_;          // set on the library thread; read there too
    int watchers_ = 0;                    // subscribers counted on the library thread

    std::mutex pollMutex_;
    std::condition_variable pollWake_;
    bool pollStop_ = false;
    std::thread poller_;

    std::mutex readerMutex_;
    bool readerKnown_ = false;  // reader_ holds the library's last answer
    ReaderView reader_;
};

}  // namespace serve
}  // namespace idcard

#endif
