// photo_files.h - the card's photo files: "zp.wlt" and "zp.bmp" in the temp
// folder, the photo lock that keeps every process's work on them apart, and
// which of them this object made. A photo step makes a card's photo (the
// record into zp.wlt, the vendor's decoder into zp.bmp, that bitmap's bytes
// as the card's photo); a load gives the host the current card's photo as a
// bitmap loaded from zp.bmp; at the end this object's own files go.
//
// The files have fixed names in a folder that other processes share. A load
// serves the file only when the image loaded holds exactly the pixels of its
// card's photo: when a card's photo cannot be made, or another process has
// replaced the file, the host gets NULL, never another card's photo. Every
// photo step, load and removal takes the photo lock of the folder as it is
// then (photo_mutex.h), so that no process's load keeps the file open under
// another's step. Within the process a photo step holds the step lock
// exclusively until its caller has stored the card whose photo it made, and
// a load holds it shared: a load waits for a step in flight and then serves
// the card that step stored. The card itself is its caller's: nothing here
// stores it.
#ifndef RECOGN_PHOTO_FILES_H
#define RECOGN_PHOTO_FILES_H

#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card.h"
#include "photo_fingerprint.h"
#include "photo_mutex.h"
#include "vendor_calls.h"

class PhotoFiles {
public:
    explicit PhotoFiles(VendorCalls& vendor);
    // Removes this object's own files, without waiting for the photo lock.
    ~PhotoFiles();
    PhotoFiles(const PhotoFiles&) = delete;
    PhotoFiles& operator=(const PhotoFiles&) = delete;

    // At initialisation: the temp folder as the system gives it, ending in a
    // backslash ("" when it gives none: the files then go to the current
    // folder).
    void takeTempFolder();
    const char* tempPath() const { return m_szTempPath; }

    // A photo step: holds the step lock exclusively for its scope, which is
    // to end once the card with the photo it made is stored.
    class Step {
    public:
        explicit Step(PhotoFiles& files);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

        // The photo made from a card's photo record: getPic in the photo
        // folder under its photo lock, whose wait a signalled `stop` (may be
        // null) ends. Null when it could not be made (the cause is logged).
        std::shared_ptr<const cardtext::CardPhoto> make(const unsigned char* record, HANDLE stop);

    private:
        PhotoFiles& m_files;
    };

    // The current card's photo as a bitmap the host owns; null when the card
    // has none or the file no longer holds it. `current` gives the current
    // card; it is asked once a photo step in flight has ended.
    using CurrentCard = std::function<std::shared_ptr<const cardtext::Card>()>;
    HBITMAP load(const CurrentCard& current);

    // Removes the zp.wlt and zp.bmp this object made, where they still are
    // the files it made, waiting at most waitMs for the photo lock.
    void removeOwn(DWORD waitMs);

    // Writes the photo record to <dir>zp.wlt and has GetBmp make <dir>zp.bmp
    // (the old one removed first); the new zp.bmp's bytes are kept for the
    // step. 0 when the bitmap was made.
    int getPic(const unsigned char* photo, const char* dir);

private:
    VendorCalls& m_vendor;
    // The temp folder (see takeTempFolder).
    char m_szTempPath[MAX_PATH] = {};
    PhotoMutexes m_photoMutexes;
    // The full names and fingerprints of the zp.wlt and zp.bmp this object
    // made last (invalid when it made none): only those are its to remove.
    std::string m_strOwnWlt, m_strOwnBmp;
    cardtext::PhotoFingerprint m_ownWlt, m_ownBmp;
    // The bytes of the zp.bmp the last getPic left, for its card.
    std::vector<unsigned char> m_lastBmp;
    // Held exclusively by a photo step, shared by a load.
    SRWLOCK m_photoStepLock = SRWLOCK_INIT;
};

// Writes the 1024-byte record in one write and closes the file (always);
// false on a short write or a failed close, so that a half-written
// "zp.wlt" is never handed to the decoder.
bool writePhotoRecord(std::FILE* file, const unsigned char* record);

// How the photo record's file is opened: fopen, a variable so that a test
// can hand the photo step a stream that refuses its bytes.
typedef std::FILE* (*OpenPhotoFileFn)(const char* name, const char* mode);
extern OpenPhotoFileFn g_pfnOpenPhotoFile;

#endif
