// QXIdCardImpl.h - the reader object: one per process, behind the seven
// exports. A façade over the parts that own their state: the vendor
// libraries (VendorCalls), the link to the reader (ReaderLink), the
// card-data store (CardStore), the photo files (PhotoFiles) and the polling
// worker (Worker). The card pass (card_pass.cpp) is the one place where they meet;
// its lock order is written there.
#ifndef RECOGN_QXIDCARDIMPL_H
#define RECOGN_QXIDCARDIMPL_H

#include <windows.h>

#include "card.h"
#include "card_read.h"
#include "card_store.h"
#include "photo_files.h"
#include "reader_link.h"
#include "recogn.h"
#include "vendor_calls.h"
#include "worker.h"

class QXIdCardImpl {
public:
    QXIdCardImpl();
    ~QXIdCardImpl();
    QXIdCardImpl(const QXIdCardImpl&) = delete;
    QXIdCardImpl& operator=(const QXIdCardImpl&) = delete;

    // Initialisation: loads the vendor libraries and detects the reader.
    int Init();

    // Acquisition.
    int StartIdCard(IdCardNotify callback, int userData);
    int StopIdCard();
    int IdCardRead();

    // Output.
    HBITMAP IdCardGetPhoto();
    int IdCardGetData(int index, char* buffer);

    // Stops and joins the worker, waiting at most kStopWaitMs: 0 no worker
    // left, -1 on the worker's own thread, -2 it is still running, in a call
    // out of the library (it stays flagged; a later stop tries again).
    int stopAndJoinWorker();

    // How long a host thread waits for the worker to end.
    static const DWORD kStopWaitMs = 5000;

    // Removes the zp.wlt and zp.bmp this object made, where they still are
    // the files it made, waiting at most waitMs for the photo lock.
    void deleteOwnPhotoFiles(DWORD waitMs) { m_photos.removeOwn(waitMs); }

private:
    // One card pass: the reader found, both reads, the card-type test, the
    // step of the card's kind, the photo step and the store, the callback.
    int thread_fun();
    static DWORD WINAPI ThreadFuncIdCard(LPVOID object);

    // The pass's step for each kind of card: the card of `read`, or -1 when
    // no card is to be reported (the same card again, or a text too short).
    int getGetIdCardInfo(const CardRead& read, cardtext::Card& card);
    int getGetForiIdCardInfo(const CardRead& read, cardtext::Card& card);
    // The foreign step's lines about the card it stored.
    void logForeignCard(const cardtext::Card& card);

    // The card was taken away: the store empties its texts. Its photo stays
    // retrievable.
    void clearIdCardInfo();

    VendorCalls m_vendor;
    cardtext::CardStore m_store;
    ReaderLink m_link;  // shows the reader's state in m_store
    PhotoFiles m_photos;
    Worker m_worker;

    // What the next pass does: report a card even when it is the one
    // reported last (a one-shot read), and whom it calls back.
    bool m_bForceReport = false;
    IdCardNotify m_pfnNotify = nullptr;
    int m_nUserData = 0;
};

#endif
