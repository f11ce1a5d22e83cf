// reader_service.cpp - reads, the watch and its subscribers over one library.
#include "reader_service.h"

#include <cstdio>
#include <vector>

#include "console_out.h"

namespace idcard {
namespace serve {
namespace {

// The one service of the process: the library's callback carries no pointer.
std::atomic<ReaderService*> g_service{nullptr};
// How often the watch's poll asks whether the library still holds the card
// and how the reader is: as often as the worker's passes can change either.
const std::chrono::milliseconds kRemovalPoll(500);

Reply failure(int status, const char* code, const std::string& message) {
    Reply reply;
    reply.status = status;
    reply.body = dumpJson(errorObject(code, message));
    reply.code = code;
    return reply;
}

Reply noCard() { return failure(404, "no_card", "no card on the reader"); }

Reply readerGoneReply() { return failure(503, "no_reader", "the card reader does not answer (unplugged?)"); }

EventHub::Message message(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

Reply readerNotAnswering() {
    return failure(503, "reader_not_answering",
                   "the card reader has not answered for " + std::to_string(kReaderAnswerBound.count() / 1000) +
                       " s; try again later");
}

const EventHub::Message& removedMessage() {
    static const EventHub::Message text = message("{\"type\":\"removed\"}");
    return text;
}

// What a read answers for the library's whole card with its photo, and the
// event that announces it; false when the record is not one.
bool heldCardFrom(const std::string& record, Reply* read, EventHub::Message* event) {
    CardTexts texts;
    if (record.empty() || !cardTexts(record, &texts)) return false;
    if (texts.hasPhoto) {
        read->status = 200;
        read->body = std::move(texts.read);
    } else {
        *read = failure(500, "photo_failed", "the card was read but its photo could not be decoded");
    }
    *event = message(std::move(texts.event));
    return true;
}

}  // namespace

// One read's answer, given once: by the library thread when the read has
// run, or by the timer when the reader has not answered in time.
struct ReaderService::PendingRead {
    std::mutex mutex;
    Done done;
    Reply reply;  // set by the read's job

    explicit PendingRead(Done d) : done(std::move(d)) {}
    bool answered() {
        std::lock_guard<std::mutex> lock(mutex);
        return !done;
    }
    bool give(Reply answer) {
        Done taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken = std::move(done);
            done = nullptr;
        }
        if (!taken) return false;
        taken(std::move(answer));
        return true;
    }
};

ReaderService::ReaderService(ReaderPort& port, std::string serviceVersion)
    : port_(port), version_(std::move(serviceVersion)) {
    g_service = this;
}

ReaderService::~ReaderService() {
    shutdown(std::chrono::milliseconds::max());
    g_service = nullptr;
}

void ReaderService::start(bool opened) {
    libraryVersion_ = port_.libraryVersion();
    open_ = opened;
    if (opened) noteReaderState();
}

void ReaderService::notePeerUserCheck(bool works) { peerUserCheck_ = works; }

void ReaderService::notePort(unsigned port) { listenPort_ = port; }

bool ReaderService::openLocked() {
    if (open_) return true;
    missingLibrary_ = port_.missingLibrary();
    if (missingLibrary_.empty()) open_ = port_.open();
    if (open_) noteReaderState();
    return open_;
}

Reply ReaderService::status() const {
    Json service = Json::object();
    service["name"] = "idcard serve";
    service["version"] = version_;
    service["port"] = listenPort_.load();
    Json library = Json::object();
    library["name"] = "recogn.dll";
    library["version"] = libraryVersion_;
    Json reader;
    {
        std::lock_guard<std::mutex> lock(readerMutex_);
        reader = readerObject(open_.load(), open_ && readerKnown_ ? &reader_ : nullptr);
    }
    Json body = Json::object();
    body["service"] = service;
    body["library"] = library;
    body["reader"] = reader;
    body["reading"] = reading_.load();
    body["reader_answering"] = library_.runningFor(LibraryThread::Clock::now()) < kReaderAnswerBound;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        body["watching"] = watching_;
    }
    body["subscribers"] = hub_.size();
    body["peer_user_check"] = peerUserCheck_.load();
    Reply reply;
    reply.body = dumpJson(body);
    return reply;
}

Reply ReaderService::health() const {
    bool reader = open_.load();
    {
        std::lock_guard<std::mutex> lock(readerMutex_);
        if (reader && readerKnown_) reader = reader_.present;
    }
    Json body = Json::object();
    body["service"] = "idcard serve";
    body["version"] = version_;
    body["reader"] = reader;
    Reply reply;
    reply.body = dumpJson(body);
    return reply;
}

Reply ReaderService::readNow() {
    if (!openLocked())
        return missingLibrary_.empty() ? failure(503, "no_reader", "no card reader found")
                                       : failure(503, "no_reader", missingLibrary_ + " is missing beside recogn.dll");
    const bool card = port_.readOnce();
    noteReaderState();
    if (!card) return readerGone() ? readerGoneReply() : noCard();
    Reply reply;
    EventHub::Message event;
    return heldCardFrom(port_.fetchCard(), &reply, &event) ? reply : noCard();
}

void ReaderService::read(Done done) {
    if (closed_) return done(failure(503, "stopping", "the service is stopping"));
    bool watching = false;
    Reply held = noCard();
    {
        // The library refuses ReadIdCard while the watch runs; the card it
        // reported is the one on the reader.
        std::lock_guard<std::mutex> lock(mutex_);
        watching = watching_;
        if (watching_ && held_) held = held_->read;
    }
    if (watching) return done(held.status == 404 && readerGone() ? readerGoneReply() : std::move(held));
    auto pending = std::make_shared<PendingRead>(std::move(done));
    // The answer is given once the library thread is free again, so that the
    // caller's next read finds it free.
    const bool posted = library_.tryPost(
        [this, pending] {
            reading_ = true;
            pending->reply = readNow();
            reading_ = false;
        },
        [this, pending] {
            answeredAgain();
            pending->give(std::move(pending->reply));
        });
    if (!posted) {
        pending->give(notAnswering() ? readerNotAnswering() : failure(409, "busy", "another read is running; try again"));
        return;
    }
    watchRead(pending, TimerThread::Clock::now() + kReaderAnswerBound);
}

void ReaderService::watchRead(const std::shared_ptr<PendingRead>& pending, TimerThread::Clock::time_point when) {
    timers_.at(when, [this, pending] {
        if (pending->answered()) return;
        if (notAnswering()) {
            pending->give(readerNotAnswering());
            return;
        }
        // The job began a little after it was posted: wait for the rest of
        // its bound (or for its answer, given when it ends).
        const auto now = TimerThread::Clock::now();
        const auto ran = library_.runningFor(now);
        if (ran > LibraryThread::Clock::duration::zero()) watchRead(pending, now + (kReaderAnswerBound - ran));
    });
}

bool ReaderService::notAnswering() {
    const auto ran = library_.runningFor(LibraryThread::Clock::now());
    if (ran < kReaderAnswerBound) return false;
    if (!hangLogged_.exchange(true))
        writeErr("serve: the card reader has not answered for " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(ran).count()) +
                 " s; reads answer reader_not_answering until it does\n");
    return true;
}

void ReaderService::answeredAgain() {
    if (hangLogged_.exchange(false)) writeErr("serve: the card reader answered again\n");
}

bool ReaderService::readerGone() const {
    std::lock_guard<std::mutex> lock(readerMutex_);
    return open_ && readerKnown_ && !reader_.present;
}

EventHub::Message ReaderService::subscribedText() const {
    Json text = Json::object();
    text["type"] = "subscribed";
    {
        std::lock_guard<std::mutex> lock(readerMutex_);
        text["reader"] = readerObject(open_.load(), open_ && readerKnown_ ? &reader_ : nullptr);
    }
    text["reader_answering"] = library_.runningFor(LibraryThread::Clock::now()) < kReaderAnswerBound;
    return message(dumpJson(text));
}

int ReaderService::subscribe(EventHub::Sink sink) {
    if (closed_) {
        sink(message(dumpJson(errorObject("stopping", "the service is stopping"))), true);
        return 0;
    }
    const EventHub::Message subscribed = subscribedText();
    const auto now = EventHub::Clock::now();
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = hub_.add(std::move(sink), now);
        if (watching_) announceLocked(subscribed);
        else requestSync();
    }
    // The watch may be slow to start, or the library stuck in a call.
    timers_.at(now + kSubscribedBound, [this] { announceLate(); });
    return id;
}

void ReaderService::announceLate() {
    const EventHub::Message subscribed = subscribedText();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto addedBy = EventHub::Clock::now() - kSubscribedBound;
    for (const EventHub::Sink& sink : hub_.announcePending(addedBy)) {
        sink(subscribed, false);
        if (held_) sink(held_->event, false);
    }
}

void ReaderService::unsubscribe(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (hub_.remove(id) && hub_.size() == 0) requestSync();
}

// Called with mutex_ held.
void ReaderService::announceLocked(const EventHub::Message& subscribed) {
    for (const EventHub::Sink& sink : hub_.announcePending()) {
        sink(subscribed, false);
        if (held_) sink(held_->event, false);
    }
}

// Called with mutex_ held.
void ReaderService::requestSync() {
    if (syncQueued_ || closed_) return;
    syncQueued_ = true;
    library_.post([this] {
        syncWatch();
        answeredAgain();
    });
}

void ReaderService::syncWatch() {
    for (;;) {
        bool want = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            syncQueued_ = false;
            want = hub_.size() > 0 && !closed_;
            if (want == watching_) return;
        }
        if (want) {
            acceptCards_ = true;
            const bool started = openLocked() && port_.startWatch(onCardReported);
            if (started) startRemovalPoll();
            else acceptCards_ = false;
            const EventHub::Message subscribed = subscribedText();
            std::lock_guard<std::mutex> lock(mutex_);
            if (started) {
                watching_ = true;
                announceLocked(subscribed);
            } else {
                const EventHub::Message error = message(dumpJson(
                    !open_ ? errorObject("no_reader", missingLibrary_.empty() ? "no card reader found"
                                                                              : missingLibrary_ + " is missing beside recogn.dll")
                           : errorObject("watch_failed", "the library refused to start the watch")));
                // No subscriber is served while the watch does not run.
                for (const EventHub::Sink& sink : hub_.dropAll()) sink(error, true);
            }
        } else {
            acceptCards_ = false;
            stopRemovalPoll();
            port_.stopWatch();
            std::lock_guard<std::mutex> lock(mutex_);
            watching_ = false;
            held_.reset();
        }
    }
}

bool ReaderService::shutdown(std::chrono::milliseconds bound) {
    beginShutdown();
    const bool ended = library_.stop(bound) && !stuck_;
    timers_.stop();
    return ended;
}

void ReaderService::beginShutdown() {
    if (!closed_.exchange(true)) {
        library_.post([this] {
            acceptCards_ = false;
            stopRemovalPoll();
            // DeinitIdCard stops the watch itself, within the same bound a
            // stop has: one wait for a hung reader call, not two.
            if (open_ && port_.close() == -2) {
                writeErr("idcard serve: the reader did not answer; recogn.dll was not deinitialised\n");
                stuck_ = true;
            }
            open_ = false;
            {
                std::lock_guard<std::mutex> lock(readerMutex_);
                readerKnown_ = false;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            watching_ = false;
            held_.reset();
        });
    }
}

// On the library's worker thread, inside its callback: the card is current.
void ReaderService::onCardReported() {
    ReaderService* self = g_service;
    if (!self || !self->acceptCards_) return;
    using Clock = std::chrono::steady_clock;
    // A card read over a connection found again comes after "reader_found".
    self->noteReaderState();
    const Clock::time_point began = Clock::now();
    const std::string record = self->port_.fetchCard();
    const Clock::time_point fetched = Clock::now();
    auto held = std::make_shared<HeldCard>();
    if (!heldCardFrom(record, &held->read, &held->event)) return;  // taken away already
    std::size_t subscribers = 0;
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        held->serial = ++self->serial_;
        self->held_ = held;
        subscribers = self->hub_.size();
        self->hub_.broadcast(held->event);
    }
    // How long the card took from the library's callback to every
    // subscriber's connection, and how much of it the library's fetch (no
    // card values in the line).
    const auto ms = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    const Clock::time_point done = Clock::now();
    char text[128];
    std::snprintf(text, sizeof text,
                  "serve: card event to %u subscriber%s, %.2f ms after the library's callback (its fetch %.2f ms)\n",
                  static_cast<unsigned>(subscribers), subscribers == 1 ? "" : "s", ms(began, done), ms(began, fetched));
    writeErr(text);
}

void ReaderService::startRemovalPoll() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (poller_.joinable()) return;
    pollStop_ = false;
    poller_ = std::thread([this] { pollRemoval(); });
}

void ReaderService::stopRemovalPoll() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pollStop_ = true;
    }
    pollWake_.notify_all();
    if (poller_.joinable()) poller_.join();
}

void ReaderService::pollRemoval() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!pollWake_.wait_for(lock, kRemovalPoll, [this] { return pollStop_; })) {
        const unsigned long serial = held_ ? held_->serial : 0;
        lock.unlock();
        noteReaderState();
        const bool stored = serial == 0 || port_.cardStored();
        lock.lock();
        if (!stored && held_ && held_->serial == serial) {
            held_.reset();
            hub_.broadcast(removedMessage());
        }
    }
}

void ReaderService::noteReaderState() {
    // Looked at under the lock: two threads noting at once push their
    // changes in the order the library made them.
    std::lock_guard<std::mutex> lock(readerMutex_);
    ReaderView now;
    if (!port_.readerState(&now)) return;  // a library without index 29
    const bool changed = readerKnown_ && now.present != reader_.present;
    reader_ = now;
    readerKnown_ = true;
    if (!changed) return;
    std::lock_guard<std::mutex> state(mutex_);
    if (watching_) hub_.broadcast(message(dumpJson(readerEvent(now))));
}

}  // namespace serve
}  // namespace idcard
