// QXIdCardImpl.h - the reader object: one per process, behind the seven exports.
//
// It owns the vendor libraries' handles and entry points, the detected reader
// connection, the raw records of the last read, the current card (the
// card-data store: one Card value, fields and photo together) and the polling
// worker's control state. m_csData guards the store; it is held only to take
// or replace the current card, never across a call out of this library.
#ifndef RECOGN_QXIDCARDIMPL_H
#define RECOGN_QXIDCARDIMPL_H

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "card.h"
#include "photo_mutex.h"
#include "reader_presence.h"
#include "recogn.h"
#include "reported_cards.h"
#include "vendor_calls.h"

// Number of fields in each list of the card-data store.
enum { kResidentFieldCount = 15, kForeignFieldCount = 18 };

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

    // Empties the card-data store under the lock: the card was taken away. Its
    // photo stays retrievable.
    void clearIdCardInfo();

    // The current card, in one hold of the lock; null before the first card.
    std::shared_ptr<const cardtext::Card> currentCard();

    // First read of a pass (SAM identifier, records into the given buffers)
    // and second read (records into idcardDataA/idcardImageA, m_strCardText).
    int readUSBdata(unsigned char* text, unsigned char* photo);
    int readUSBdata();
    int readCOMdata(unsigned char* text, unsigned char* photo);
    int readCOMdata();
    int readHIDdata(unsigned char* text, unsigned char* photo);
    int readHIDdata();

    // One card pass: both reads, the card-type test, the decoder, the callback.
    int thread_fun(unsigned char* text, unsigned char* photo);
    static DWORD WINAPI ThreadFuncIdCard(LPVOID object);

    // Decoders of the card in m_strCardText: they make the card, its photo
    // included, and store it; -1 when no card is to be reported.
    int getGetIdCardInfo(const unsigned char* text, const unsigned char* photo);
    int getGetForiIdCardInfo(const unsigned char* photo);

    // Writes the photo record to <dir>zp.wlt and has GetBmp make <dir>zp.bmp
    // (the old one removed first).
    int getPic(const unsigned char* photo, const char* dir);
    // The photo step of a decoder and the store: getPic in the photo folder
    // (under its photo lock) and the new zp.bmp's bytes into the card, then
    // the card stored, all under the photo step lock, so that a photo load
    // waiting for the lock finds the card whose photo the file is. False when
    // the photo step failed (the card is stored without a photo).
    bool storeWithPhoto(cardtext::Card card, const unsigned char* photo);
    // Makes `card` the current card (with a serial of its own) in one step,
    // and remembers its number as reported.
    void storeCard(cardtext::Card card);
    // Removes the zp.wlt and zp.bmp this object made, where they still are
    // the files it made, waiting at most waitMs for the photo lock.
    void deleteOwnPhotoFiles(DWORD waitMs);

    // Waits up to waitMs for a worker that has already been told to stop (from
    // inside its own callback, or by a stop that gave up waiting) and closes
    // it; nothing when there is none, or on the worker's own thread.
    void reapStoppedWorker(DWORD waitMs);

    // Tells the worker to stop and ends its pause at once.
    void requestStop();

    // Stops and joins the worker, waiting at most kStopWaitMs: 0 no worker
    // left, -1 on the worker's own thread, -2 it is still running, in a call out
    // of the library (it stays flagged; a later stop tries again).
    int stopAndJoinWorker();

    // True on the thread of the running worker, the host's callback included.
    static bool onWorkerThread();

    // How long a host thread waits for the worker to end.
    static const DWORD kStopWaitMs = 5000;

    // ---- members ----
    PortType m_nPortType = PortType::None;
    bool m_bForceReport = false;
    char m_szTempPath[MAX_PATH];
    HMODULE m_hDll = nullptr;
    HMODULE m_hWltDll = nullptr;
    CRITICAL_SECTION m_csData;
    std::atomic<int> m_bStop{0};
    HANDLE m_hThread = nullptr;
    IdCardNotify m_pfnNotify = nullptr;
    int m_nUserData = 0;
    VendorCalls m_vendor;

    unsigned char idcardData[kTextRecordSize];
    unsigned char idcardImage[kPhotoRecordSize];
    unsigned char idcardDataA[kTextRecordSize];
    unsigned char idcardImageA[kPhotoRecordSize];
    std::wstring m_strCardText;

    char m_szComPort[kComPortSize];

    // Ends the worker's pause when a stop is asked (manual reset).
    HANDLE m_hStopEvent = nullptr;
    // A stop gave up waiting for a worker stuck in a reader call.
    bool m_bStopPending = false;
    // The worker's reference to this library, released as the worker ends.
    HMODULE m_hLibraryRef = nullptr;

    // ---- The card-data store (guarded by m_csData) ----
    // The current card; null before the first. A card taken away leaves a
    // card with no texts and the same photo.
    std::shared_ptr<const cardtext::Card> m_card;
    // The last foreign card stored since the store was last emptied: the
    // groups a short foreign text lacks keep its values.
    std::shared_ptr<const cardtext::Card> m_lastForeignCard;
    // The numbers of the cards already reported, so that a card lying on the
    // reader is reported once: starting or stopping the worker forgets them.
    ReportedCards m_reported;
    std::uint64_t m_nLastSerial = 0;

    // ---- The whole-card records (27, 28) of the current card ----
    // Made once per card, at the first call that asks for one: index 28 holds
    // the photo's PNG, some tens of kilobytes of text.
    struct CardRecords {
        std::shared_ptr<const cardtext::Card> card;
        std::string whole, withPhoto;
        bool haveWhole = false, haveWithPhoto = false;
    };
    std::mutex m_recordsLock;
    CardRecords m_records;
    // Index 27 or 28 of `card` into buffer, by the size rule of every index.
    int serveCardRecord(const std::shared_ptr<const cardtext::Card>& card, bool withPhoto, char* buffer);

    // ---- The photo files (guarded by the photo lock) ----
    // Every process reading cards takes the photo lock of the folder around
    // its photo steps, loads and removals, so that no two overlap.
    PhotoMutexes m_photoMutexes;
    // The full names and fingerprints of the zp.wlt and zp.bmp this object
    // made last (invalid when it made none): only those are its to remove.
    std::string m_strOwnWlt, m_strOwnBmp;
    cardtext::PhotoFingerprint m_ownWlt, m_ownBmp;
    // The bytes of the zp.bmp the last getPic left, for its card.
    std::vector<unsigned char> m_lastBmp;
    // Held exclusively by a photo step and its store, shared by a photo load.
    SRWLOCK m_photoStepLock = SRWLOCK_INIT;

    // ---- A reader unplugged or moved: found again ----
    // The detection order of Init (plugin.ini's port, the serial search, USB,
    // HID; plugin.ini updated after a search) without its log lines; a stop
    // asked through `stop` (may be null) ends it between two steps. None when
    // nothing answered.
    PortType detectConnection(const std::atomic<int>* stop);
    // Every open of the detected connection reports its result here.
    void noteOpen(bool opened);
    // Run before a pass: true when the reader is there, or was searched for
    // and found (m_nPortType is then the new connection).
    bool findReader();
    // m_nPortType, its port and `present` into index 29's view.
    void publishReaderState(bool present);
    // Index 29: the reader's state as one UTF-8 JSON object. Call with
    // m_csData held.
    std::string readerStateRecord();

    std::string m_strIniPath;             // plugin.ini's full name; "" when it does not fit a path
    cardtext::ReaderPresence m_presence;  // touched by the pass's thread only
    // What index 29 shows (guarded by m_csData).
    PortType m_nShownPort = PortType::None;
    std::string m_strShownComPort;
    bool m_bShownPresent = false;
};

#endif
