// QXIdCardImpl.h - the reader object: one per process, behind the seven exports.
//
// It owns the vendor libraries' handles and entry points, the detected reader
// connection, the raw records of the last read, the decoded card fields (the
// card-data store) and the polling worker's control state. m_csData is the one
// lock: it guards both field lists and the temp photo files, and is never held
// across a call into the host.
#ifndef RECOGN_QXIDCARDIMPL_H
#define RECOGN_QXIDCARDIMPL_H

#include <windows.h>

#include <atomic>
#include <string>

#include "card_text.h"
#include "photo_fingerprint.h"
#include "reader_presence.h"
#include "recogn.h"
#include "vendor_api.h"

// How the reader is connected; decided once by Init.
enum class PortType : int { None = 0, Usb = 1, Com = 2, Hid = 3 };

// The vendor entry points, in lookup order.
struct VendorTable {
    PFN_OpenPort HID_OpenPort = nullptr;
    PFN_GetSAMStatus HID_GetSAMStatus = nullptr;
    PFN_ReadCard HID_ReadCard = nullptr;
    PFN_ClosePort HID_ClosePort = nullptr;
    PFN_GetSAMID HID_GetSAMID = nullptr;
    PFN_SearchCOM COM_SearchCOM = nullptr;
    PFN_ComOpenPort COM_OpenPort = nullptr;
    PFN_ClosePort COM_ClosePort = nullptr;
    PFN_GetSAMID COM_GetSAMID = nullptr;
    PFN_ReadCard COM_ReadCard = nullptr;
    PFN_OpenPort USB_OpenPort = nullptr;
    PFN_ReadCard USB_ReadCard = nullptr;
    PFN_ClosePort USB_ClosePort = nullptr;
    PFN_GetSAMID USB_GetSAMID = nullptr;
    PFN_GetTextInfo GetTextInfo = nullptr;
    PFN_GetPic GetPic = nullptr;
    PFN_GetCert GetCert = nullptr;
    PFN_GetBmp GetBmp = nullptr;  // from WltRS.dll
};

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

    // Empties the card-data store (both lists) under the lock.
    void clearIdCardInfo();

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

    // Decoders; -1 when no card is to be reported.
    int getGetIdCardInfo(const unsigned char* text, const unsigned char* photo);
    int getGetForiIdCardInfo(const unsigned char* photo);

    // Writes the photo record to <dir>zp.wlt and has GetBmp make <dir>zp.bmp
    // (the old one removed first).
    int getPic(const unsigned char* photo, const char* dir);
    // The photo step of a decoder: getPic in the temp folder under the photo
    // mutex; `made` is the new zp.bmp's fingerprint, invalid on failure.
    int makePhoto(const unsigned char* photo, cardtext::PhotoFingerprint& made);
    // Removes zp.bmp if it still is the one this object's photo step made.
    void deleteOwnPhoto();

    // Waits up to waitMs for a worker that has already been told to stop (from
    // inside its own callback, or by a stop that gave up waiting) and closes
    // it; nothing when there is none, or on the worker's own thread.
    void reapStoppedWorker(DWORD waitMs);

    // Tells the worker to stop and ends its pause at once.
    void requestStop();

    // Stops and joins the worker, waiting at most kStopWaitMs: 0 no worker
    // left, -1 on the worker's own thread, -2 it is still in a reader call
    // (it stays flagged; a later stop tries again).
    int stopAndJoinWorker();

    // True on the thread of the running worker, the host's callback included.
    static bool onWorkerThread();

    // How long a host thread waits for the worker to end.
    static const DWORD kStopWaitMs = 5000;

    // ---- members, in this order ----
    PortType m_nPortType = PortType::None;
    bool m_bForceReport = false;

    // Resident field list (index 1..15).
    std::string m_strName;
    std::string m_strSex;
    std::string m_strNation;
    std::string m_strBirthYear;
    std::string m_strBirthMonth;
    std::string m_strBirthDay;
    std::string m_strAddress;
    std::string m_strIDNumber;
    std::string m_strIssuingAuthority;
    std::string m_strValidFromYear;
    std::string m_strValidFromMonth;
    std::string m_strValidFromDay;
    std::string m_strValidToYear;
    std::string m_strValidToMonth;
    std::string m_strValidToDay;

    char m_szTempPath[MAX_PATH];

    // Foreign field list (index 1..18).
    std::string m_strForiEnNamePart1;
    std::string m_strForiEnNamePart2;
    std::string m_strForiSex;
    std::string m_strForiCardNumber;
    std::string m_strForiNationality;
    std::string m_strForiCnName;
    std::string m_strForiValidFromYear;
    std::string m_strForiValidFromMonth;
    std::string m_strForiValidFromDay;
    std::string m_strForiValidToYear;
    std::string m_strForiValidToMonth;
    std::string m_strForiValidToDay;
    std::string m_strForiBirthYear;
    std::string m_strForiBirthMonth;
    std::string m_strForiBirthDay;
    std::string m_strForiCardVersion;
    std::string m_strForiAuthorityCode;
    std::string m_strForiCardType;

    int m_bForeignCard = 0;
    HMODULE m_hDll = nullptr;
    HMODULE m_hWltDll = nullptr;
    CRITICAL_SECTION m_csData;
    std::atomic<int> m_bStop{0};
    HANDLE m_hThread = nullptr;
    IdCardNotify m_pfnNotify = nullptr;
    int m_nUserData = 0;
    VendorTable m_vendor;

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

    // ---- What the newer card kinds add to each list (guarded by m_csData) ----
    // Resident list: a residence permit ("J") adds its pass number and issue
    // count. The free texts as the card's UCS-2 record holds them serve the
    // whole-card record, where characters the ANSI code page lacks survive.
    cardtext::CardKind m_nResidentKind = cardtext::CardKind::Resident;
    std::string m_strPassNumber;
    std::string m_strIssueCount;
    std::wstring m_wstrName;
    std::wstring m_wstrAddress;
    std::wstring m_wstrIssuingAuthority;
    // Foreign list: the 2017 ("I") or 2023 ("Y") card.
    cardtext::CardKind m_nForeignKind = cardtext::CardKind::Foreign;
    std::string m_strForiRenewalCount;
    std::string m_strForiPreviousLink;
    std::wstring m_wstrForiEnName;  // as printed; index 26 gives it in ANSI
    std::wstring m_wstrForiCnName;

    // ---- The current card's photo ----
    // The fingerprint of the zp.bmp the current card's photo step made
    // (guarded by m_csData): GetIdCardPhoto serves the file only while it still
    // is that one. Every process reading cards with the same temp folder takes
    // the photo mutex around writing and around checking and loading the files.
    cardtext::PhotoFingerprint m_photo;
    HANDLE m_hPhotoMutex = nullptr;

    // The field lists as arrays of pointers, index 0 = field 1.
    std::string* residentField(int position);  // 1..15, else nullptr
    std::string* foreignField(int position);   // 1..18, else nullptr

    // True when any field of the list holds text. Call with m_csData held.
    bool holdsCard(bool foreignList);
    // The whole current card as one UTF-8 JSON object; "" when the current
    // list holds nothing. Call with m_csData held.
    std::string wholeCardRecord();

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
