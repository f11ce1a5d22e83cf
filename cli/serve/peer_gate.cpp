// peer_gate.cpp - the decision on a connection's peer, made on the gate's
// thread for every connection waiting at once.
#include "peer_gate.h"

#include <utility>

namespace idcard {
namespace serve {
namespace {

Admission judge(const PeerOwner& owner) {
    Admission admission;
    admission.pid = owner.pid;
    // Where the check works, a peer it cannot place is refused as well: the
    // program may have ended, or its user may not be read.
    admission.refused = owner.user != PeerUser::Same;
    return admission;
}

}  // namespace

PeerGate::PeerGate(PeerOwners& owners) : owners_(owners), thread_([this] { loop(); }) {}

PeerGate::~PeerGate() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PeerGate::probe(const ConnectionEnds& own, Probed probed) {
    std::lock_guard<std::mutex> lock(mutex_);
    probeAsked_ = true;
    own_ = own;
    probed_ = std::move(probed);
    changed_.notify_all();
}

bool PeerGate::works() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return works_;
}

void PeerGate::admit(const ConnectionEnds& connection, Judged judged) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (probeAsked_ && !(probeDone_ && !works_)) {
            waiting_.push_back(Waiting{connection, std::move(judged)});
            changed_.notify_all();
            return;
        }
    }
    judged(Admission());  // the check does not work here: the other rules alone
}

void PeerGate::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || (probeAsked_ && !probeDone_) || (probeDone_ && !waiting_.empty()); });
        if (quit_) return;
        if (!probeDone_) {
            const ConnectionEnds own = own_;
            lock.unlock();
            const std::vector<PeerOwner> found = owners_.ownersOf({own});
            const PeerOwner self = found.empty() ? PeerOwner() : found[0];
            const bool works =
                self.user == PeerUser::Same && (self.pid == 0 || self.pid == owners_.selfPid());
            lock.lock();
            works_ = works;
            probeDone_ = true;
            Probed probed = std::move(probed_);
            lock.unlock();
            if (probed) probed(works);
            lock.lock();
            continue;
        }
        std::vector<Waiting> batch;
        batch.swap(waiting_);
        const bool works = works_;
        lock.unlock();
        std::vector<PeerOwner> owners;
        if (works) {
            std::vector<ConnectionEnds> ends;
            ends.reserve(batch.size());
            for (const Waiting& w : batch) ends.push_back(w.ends);
            owners = owners_.ownersOf(ends);
        }
        for (std::size_t i = 0; i < batch.size(); ++i)
            batch[i].judged(!works ? Admission() : judge(i < owners.size() ? owners[i] : PeerOwner()));
        lock.lock();
    }
}

}  // namespace serve
}  // namespace idcard
