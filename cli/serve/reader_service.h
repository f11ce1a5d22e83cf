// reader_service.h - the card reader as the service's endpoints use it: one
// library, many requests, and no caller ever waits for the reader.
//
// Every call the library takes from one thread at a time runs as a job on
// the LibraryThread; callers get their answer through a callback. A read
// while another library job runs or waits answers "busy" at once (409)
// rather than queueing behind the reader. A read the reader has not
// answered within kReaderAnswerBound gets "reader_not_answering" (503), and
// so does every read while that library call goes on; the call's own
// answer, when it comes, is dropped. The first /v1/events subscriber
// starts the watch, the last one to leave stops it. While the watch runs the
// service keeps the card it last reported (fields and photo of one stored
// card, from the library's whole card with its photo): a read then answers
// that card, and a subscriber joining gets it at once. A removal poll drops
// it and pushes "removed" when the library forgets the card (a pass of the
// watch found the reader empty).
// The reader's state (the library's index 29) is looked at after every
// library job and at every poll of the watch; while the watch runs a change
// is pushed as "reader_lost" or "reader_found", and /v1/status gives the
// last one seen. A subscriber is told "subscribed", with the reader's state,
// once the watch runs, or after kSubscribedBound at the latest, whatever the
// library is doing.
#ifndef IDCARD_SERVE_READER_SERVICE_H
#define IDCARD_SERVE_READER_SERVICE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "answer_json.h"
#include "event_hub.h"
#include "library_thread.h"
#include "reader_port.h"
#include "timer_thread.h"

namespace idcard {
namespace serve {

// How long a read may wait for the reader before it is answered
// "reader_not_answering"; how long a subscriber may wait for "subscribed".
const std::chrono::milliseconds kReaderAnswerBound(10000);
const std::chrono::milliseconds kSubscribedBound(500);

struct Reply {
    int status = 200;
    std::string body;  // JSON text
    std::string code;  // the error code of a failure, for the log; "" when none
};

class ReaderService {
public:
    using Done = std::function<void(Reply reply)>;

    ReaderService(ReaderPort& port, std::string serviceVersion);
    ~ReaderService();  // shutdown() without a bound
    ReaderService(const ReaderService&) = delete;
    ReaderService& operator=(const ReaderService&) = delete;

    // `opened`: the first InitIdCard, made by the caller before any job,
    // found a reader (else every read and subscription tries again).
    void start(bool opened);
    // Whether connections of other users' programs are refused, and the
    // port the service listens on; for status.
    void notePeerUserCheck(bool works);
    void notePort(unsigned port);

    // Never waits for the library.
    Reply status() const;
    // {"service":"idcard serve","version":...,"reader":true|false}: whether
    // a reader was found and answered when last asked; nothing about cards.
    Reply health() const;
    // `done` is called once: at once (busy, stopping, the watch's card) or
    // from the library thread when the read has run.
    void read(Done done);

    // Adds a subscriber; its sink gets {"type":"subscribed","reader":{...},
    // "reader_answering":...} once the watch runs (or after kSubscribedBound),
    // then the current card if there is one, then every event. When the
    // watch cannot run it gets one error object, marked last. The id is for
    // unsubscribe (0: refused at once, the error already sent).
    int subscribe(EventHub::Sink sink);
    void unsubscribe(int id);

    // From now on reads and subscribers are told the service is stopping;
    // the library's deinitialisation (which stops the watch) is queued.
    void beginShutdown();
    // beginShutdown(), then waits for the deinitialisation up to `bound`.
    // False when the library thread did not finish by then or DeinitIdCard
    // gave up (a reader call that never returns): end the process then,
    // without freeing anything the stuck call may use.
    bool shutdown(std::chrono::milliseconds bound);

private:
    struct HeldCard {
        unsigned long serial = 0;  // counts the cards reported
        Reply read;                // what a read answers
        EventHub::Message event;   // the "card" message
    };
    struct PendingRead;

    static void onCardReported();
    bool openLocked();  // on the library thread
    Reply readNow();    // on the library thread, watch not running
    void requestSync();
    void syncWatch();   // on the library thread: start or stop the watch as subscribers need
    // Answers `pending` "reader_not_answering" once its job has run past
    // kReaderAnswerBound (looked at from `when` on).
    void watchRead(const std::shared_ptr<PendingRead>& pending, TimerThread::Clock::time_point when);
    // Whether the library call under way has gone on past kReaderAnswerBound;
    // the first time of a call, says so in the log.
    bool notAnswering();
    // After a library job: says so in the log when the reader had not answered.
    void answeredAgain();
    bool readerGone() const;  // the reader's last open failed
    EventHub::Message subscribedText() const;
    void announceLocked(const EventHub::Message& subscribed);
    void announceLate();
    void startRemovalPoll();
    void stopRemovalPoll();
    void pollRemoval();
    // Looks at the reader's state; pushes a change while watching.
    void noteReaderState();

    ReaderPort& port_;
    const std::string version_;
    std::string libraryVersion_;  // set by start()
    std::atomic<bool> open_{false};
    std::atomic<bool> reading_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> acceptCards_{false};  // the watch's reports are taken
    std::atomic<bool> peerUserCheck_{false};
    std::atomic<unsigned> listenPort_{0};
    std::atomic<bool> stuck_{false};  // DeinitIdCard gave up on a reader call
    std::atomic<bool> hangLogged_{false};  // the call under way was logged as not answering
    std::string missingLibrary_;  // set and read on the library thread

    // Guards what follows; never held across a library call.
    mutable std::mutex mutex_;
    EventHub hub_;
    bool watching_ = false;
    bool syncQueued_ = false;
    std::shared_ptr<const HeldCard> held_;
    unsigned long serial_ = 0;
    std::condition_variable pollWake_;
    bool pollStop_ = false;
    std::thread poller_;

    mutable std::mutex readerMutex_;  // taken before mutex_ where both are
    bool readerKnown_ = false;  // reader_ holds the library's last answer
    ReaderView reader_;

    TimerThread timers_;     // its jobs use everything above
    LibraryThread library_;  // last: its jobs use everything above
};

}  // namespace serve
}  // namespace idcard

#endif
