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

EventHub::Message message(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

const EventHub::Message& subscribedMessage() {
    static const EventHub::Message text = message("{\"type\":\"subscribed\"}");
    return text;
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

Reply ReaderService::readNow() {
    if (!openLocked())
        return missingLibrary_.empty() ? failure(503, "no_reader", "no card reader found")
                                       : failure(503, "no_reader", missingLibrary_ + " is missing beside recogn.dll");
    const bool card = port_.readOnce();
    noteReaderState();
    if (!card) return noCard();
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
    if (watching) return done(std::move(held));
    const bool posted = library_.tryPost([this, done] {
        reading_ = true;
        Reply reply = readNow();
        reading_ = false;
        done(std::move(reply));
    });
    if (!posted) done(failure(409, "busy", "another read is running; try again"));
}

int ReaderService::subscribe(EventHub::Sink sink) {
    if (closed_) {
        sink(message(dumpJson(errorObject("stopping", "the service is stopping"))), true);
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = hub_.add(std::move(sink));
    if (watching_) announceLocked();
    else requestSync();
    return id;
}

void ReaderService::unsubscribe(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (hub_.remove(id) && hub_.size() == 0) requestSync();
}

// Called with mutex_ held.
void ReaderService::announceLocked() {
    for (const EventHub::Sink& sink : hub_.announcePending()) {
        sink(subscribedMessage(), false);
        if (held_) sink(held_->event, false);
    }
}

// Called with mutex_ held.
void ReaderService::requestSync() {
    if (syncQueued_ || closed_) return;
    syncQueued_ = true;
    library_.post([this] { syncWatch(); });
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
            std::lock_guard<std::mutex> lock(mutex_);
            if (started) {
                watching_ = true;
                announceLocked();
            } else {
                const EventHub::Message error = message(dumpJson(
                    !open_ ? errorObject("no_reader", missingLibrary_.empty() ? "no card reader found"
                                                                              : missingLibrary_ + " is missing beside recogn.dll")
                           : errorObject("watch_failed", "the library refused to start the watch")));
                for (const EventHub::Sink& sink : hub_.dropPending()) sink(error, true);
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
    return library_.stop(bound) && !stuck_;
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
                  "serve: card event to %u subscribers, %.2f ms after the library's callback (its fetch %.2f ms)\n",
                  static_cast<unsigned>(subscribers), ms(began, done), ms(began, fetched));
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
