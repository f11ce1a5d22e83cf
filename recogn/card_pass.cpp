// card_pass.cpp - one card pass, the place where the reader object's parts
// meet: the reader link finds the reader and reads the card, the step of the
// card's kind decodes it, the photo step makes its photo and the store takes
// it, and the host's callback hears of it. The worker and the one-shot read
// both run it.
//
// Lock order. The photo step (PhotoFiles::Step: the process's own step lock,
// exclusive) is taken first and held across the store, so that a photo load,
// which takes it shared, finds the card whose photo the files are; inside it
// the photo lock of the folder (one for every process working there) is held
// while the files are made, and let go before the store; the store's lock
// comes last and is held only inside the store's own operations. No lock is
// held across a reader call or while the host's callback runs.
#include "QXIdCardImpl.h"
#include "log_line.h"
#include "log_tags.h"

void QXIdCardImpl::clearIdCardInfo() { m_store.clear(); }

int QXIdCardImpl::thread_fun() {
    try {
        // The worker's search gives way to a stop; a one-shot read runs it whole.
        if (!m_link.find(Worker::onWorkerThread() ? &m_worker.stopFlag() : nullptr)) return -1;
        CardRead read;
        switch (m_link.read(read)) {
        case ReaderLink::ReadResult::Read: break;
        case ReaderLink::ReadResult::NoCard:
            clearIdCardInfo();  // typically the card was taken away
            return -1;
        case ReaderLink::ReadResult::Changed:
            // The pass stores nothing and the next one decides.
            writeLog(kLogWarn, "(%s) %s", TAG_THREAD_FUN, "card changed between the two reads");
            return -1;
        default: return -1;
        }

        const bool foreign = cardtext::isForeignKind(cardtext::cardKindOf(read.m_strCardText));
        cardtext::Card card;
        if ((foreign ? getGetForiIdCardInfo(read, card) : getGetIdCardInfo(read, card)) == -1) return -1;
        // The whole card, its kind and photo with it, is stored in one step:
        // the host sees the old card or the new one, never a mix.
        std::shared_ptr<const cardtext::Card> stored;
        {
            PhotoFiles::Step step(m_photos);
            // The worker's wait for another process's photo step gives way to
            // a stop: a stop or a deinit is never held up by it.
            card.photo = step.make(read.idcardImage, Worker::onWorkerThread() ? m_worker.stopEvent() : nullptr);
            stored = m_store.store(std::move(card));
        }
        if (foreign) logForeignCard(*stored);
        if (!stored->photo)
            writeLog(kLogWarn, "(%s) %s %s", foreign ? TAG_FOREIGN : TAG_RESIDENT, "get idcard image failed!",
                     m_photos.tempPath());

        if (m_pfnNotify) {
            {
                VendorCalls::Scope inHost(m_vendor, OutsideCall::HostCallback);
                m_pfnNotify(RECOGN_EVENT_CARD, m_nUserData);
            }
            writeLog(kLogInfo,
                     foreign && m_link.connection() == PortType::Com ? "(%s) detect Foreigner id card!"
                                                                     : "(%s) detect id card!",
                     TAG_THREAD_FUN);
        }
        return 0;
    } catch (...) {
        // Out of memory in a string operation: this pass read nothing.
        return -1;
    }
}
