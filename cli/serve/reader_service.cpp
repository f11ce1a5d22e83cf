// reader_service.cpp - reads, the watch and its subscribers over one library.
#include "reader_service.h"

#include <chrono>

namespace idcard {
namespace serve {
namespace {

// The one service of the process: the library's callback carries no pointer.
std::atomic<ReaderService*> g_service{nullptr};
// How often the removal poll asks whether the library still holds the card.
const std::chrono::milliseconds kRemovalPoll(250);
// The library decodes the photo into a file that the watch rewrites at every
// pass; a read that meets it half written tries again after a moment.
const int kPhotoAttempts = 3;
const std::chrono::milliseconds kPhotoRetry(30);

Reply failure(int status, const char* code, const std::string& message) {
    Reply reply;
    reply.status = status;
    reply.body = errorObject(code, message);
    return reply;
}

}  // namespace

ReaderService::ReaderService(ReaderPort& port, std::string serviceVersion)
    : port_(port), version_(std::move(serviceVersion)) {
    g_service = this;
}

ReaderService::~ReaderService() {
    shutdown();
    g_service = nullptr;
}

bool ReaderService::start() {
    libraryVersion_ = port_.libraryVersion();
    bool opened = false;
    library_.run([&] { opened = openLocked(); });
    return opened;
}

bool ReaderService::openLocked() {
    if (open_) return true;
    missingLibrary_ = port_.missingLibrary();
    if (missingLibrary_.empty()) open_ = port_.open();
    if (open_) noteReaderState();
    return open_;
}

Reply ReaderService::status() {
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
    Reply reply;
    reply.body = Json::object();
    reply.body["service"] = service;
    reply.body["library"] = library;
    reply.body["reader"] = reader;
    reply.body["reading"] = reading_.load();
    reply.body["watching"] = watching_.load();
    reply.body["subscribers"] = hub_.size();
    return reply;
}

Reply ReaderService::currentCard() {
    Json card;
    if (!port_.fetchCard(&card)) return failure(404, "no_card", "no card on the reader");
    std::string photo = port_.fetchPhoto();
    for (int attempt = 1; photo.empty() && attempt < kPhotoAttempts; ++attempt) {
        std::this_thread::sleep_for(kPhotoRetry);
        photo = port_.fetchPhoto();
    }
    if (photo.empty()) return failure(500, "photo_failed", "the card was read but its photo could not be decoded");
    Reply reply;
    reply.body = readAnswer(card, photo);
    return reply;
}

Reply ReaderService::read() {
    if (closed_) return failure(503, "stopping", "the service is stopping");
    Reply reply;
    const bool ran = library_.tryRun([&] {
        reading_ = true;
        if (!openLocked()) {
            reply = missingLibrary_.empty()
                        ? failure(503, "no_reader", "no card reader found")
                        : failure(503, "no_reader", missingLibrary_ + " is missing beside recogn.dll");
        } else if (watching_) {
            reply = port_.cardStored() ? currentCard() : failure(404, "no_card", "no card on the reader");
        } else {
            const bool card = port_.readOnce();
            noteReaderState();
            reply = card ? currentCard() : failure(404, "no_card", "no card on the reader");
        }
        reading_ = false;
    });
    if (!ran) return failure(409, "busy", "another read is running; try again");
    return reply;
}

int ReaderService::subscribe(EventHub::Sink sink, Json* error) {
    if (closed_) {
        *error = errorObject("stopping", "the service is stopping");
        return 0;
    }
    int id = 0;
    library_.run([&] {
        if (!openLocked()) {
            *error = errorObject("no_reader", "no card reader found");
            return;
        }
        id = hub_.add(std::move(sink));
        if (watchers_ == 0) {
            startRemovalPoll();
            if (!port_.startWatch(onCardReported)) {
                stopRemovalPoll();
                hub_.remove(id);
                id = 0;
                *error = errorObject("watch_failed", "the library refused to start the watch");
                return;
            }
            watching_ = true;
        }
        ++watchers_;
    });
    return id;
}

void ReaderService::unsubscribe(int id) {
    if (!hub_.remove(id) || closed_) return;
    library_.run([&] {
        if (--watchers_ > 0) return;
        port_.stopWatch();
        watching_ = false;
        stopRemovalPoll();
    });
}

void ReaderService::shutdown() {
    if (closed_.exchange(true)) return;
    library_.run([&] {
        if (watching_) port_.stopWatch();
        watching_ = false;
        stopRemovalPoll();
        watchers_ = 0;
        if (open_) port_.close();
        open_ = false;
        std::lock_guard<std::mutex> lock(readerMutex_);
        readerKnown_ = false;
    });
}

// On the library's worker thread, inside its callback: the card is current.
void ReaderService::onCardReported() {
    ReaderService* self = g_service;
    if (!self) return;
    Json card;
    // A card read over a connection found again comes after "reader_found".
    self->noteReaderState();
    if (!self->port_.fetchCard(&card)) return;  // taken away already
    const std::string photo = self->port_.fetchPhoto();
    self->cardShown_ = true;
    self->hub_.broadcast(dumpJson(cardEvent(card, photo)));
}

void ReaderService::startRemovalPoll() {
    std::lock_guard<std::mutex> lock(pollMutex_);
    if (poller_.joinable()) return;
    pollStop_ = false;
    cardShown_ = false;
    poller_ = std::thread([this] { pollRemoval(); });
}

void ReaderService::stopRemovalPoll() {
    {
        std::lock_guard<std::mutex> lock(pollMutex_);
        pollStop_ = true;
    }
    pollWake_.notify_all();
    if (poller_.joinable()) poller_.join();
}

void ReaderService::pollRemoval() {
    std::unique_lock<std::mutex> lock(pollMutex_);
    while (!pollWake_.wait_for(lock, kRemovalPoll, [this] { return pollStop_; })) {
        lock.unlock();
        noteReaderState();
        if (cardShown_ && !port_.cardStored()) {
            cardShown_ = false;
            Json removed = Json::object();
            removed["type"] = "removed";
            hub_.broadcast(dumpJson(removed));
        }
        lock.lock();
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
    if (changed && watching_) hub_.broadcast(dumpJson(readerEvent(now)));
}

}  // namespace serve
}  // namespace idcard
