/*
 * recogn.h - public interface of recogn.dll, the identity card reader library.
 *
 * A host loads recogn.dll, calls InitIdCard once, then either starts continuous
 * discernment (DiscernIdCard: a worker thread polls the reader and calls the
 * host back for every newly presented card) or reads once (ReadIdCard), and
 * fetches the decoded fields with GetIdCardData and the photo with
 * GetIdCardPhoto. DeinitIdCard ends the session.
 *
 * All functions have C linkage, undecorated names and the cdecl calling
 * convention. Text is in the system's ANSI code page (GBK on Chinese Windows).
 * Results: 0 success, -1 failure, unless stated otherwise.
 */
#ifndef RECOGN_H
#define RECOGN_H

#include <windows.h>

#ifndef RECOGN_CDECL
#define RECOGN_CDECL __cdecl
#endif

#ifndef RECOGN_API
#ifdef RECOGN_BUILDING_DLL
#define RECOGN_API __declspec(dllexport)
#else
#define RECOGN_API __declspec(dllimport)
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The host's callback, called on the polling worker's thread with
 * RECOGN_EVENT_CARD and the userData given to DiscernIdCard. */
typedef void(RECOGN_CDECL* IdCardNotify)(int event, int userData);

/* The one event value: a card was read and decoded; its fields are ready. */
#define RECOGN_EVENT_CARD 1

/* Field indexes for GetIdCardData while a resident identity card is current. */
enum RecognResidentField {
    RECOGN_RES_NAME = 1,
    RECOGN_RES_SEX = 2,
    RECOGN_RES_NATION = 3,
    RECOGN_RES_BIRTH_YEAR = 4,
    RECOGN_RES_BIRTH_MONTH = 5,
    RECOGN_RES_BIRTH_DAY = 6,
    RECOGN_RES_ADDRESS = 7,
    RECOGN_RES_ID_NUMBER = 8,
    RECOGN_RES_ISSUING_AUTHORITY = 9,
    RECOGN_RES_VALID_FROM_YEAR = 10,
    RECOGN_RES_VALID_FROM_MONTH = 11,
    RECOGN_RES_VALID_FROM_DAY = 12,
    RECOGN_RES_VALID_TO_YEAR = 13,
    RECOGN_RES_VALID_TO_MONTH = 14,
    RECOGN_RES_VALID_TO_DAY = 15
};

/* Field indexes while a foreigner's permanent residence card is current. */
enum RecognForeignField {
    RECOGN_FOR_EN_NAME_PART1 = 1, /* English name before the first comma */
    RECOGN_FOR_EN_NAME_PART2 = 2, /* English name after the first comma */
    RECOGN_FOR_SEX = 3,
    RECOGN_FOR_CARD_NUMBER = 4,
    RECOGN_FOR_NATIONALITY = 5,
    RECOGN_FOR_CN_NAME = 6,
    RECOGN_FOR_VALID_FROM_YEAR = 7,
    RECOGN_FOR_VALID_FROM_MONTH = 8,
    RECOGN_FOR_VALID_FROM_DAY = 9,
    RECOGN_FOR_VALID_TO_YEAR = 10,
    RECOGN_FOR_VALID_TO_MONTH = 11,
    RECOGN_FOR_VALID_TO_DAY = 12,
    RECOGN_FOR_BIRTH_YEAR = 13,
    RECOGN_FOR_BIRTH_MONTH = 14,
    RECOGN_FOR_BIRTH_DAY = 15,
    RECOGN_FOR_CARD_VERSION = 16,
    RECOGN_FOR_AUTHORITY_CODE = 17,
    RECOGN_FOR_CARD_TYPE = 18
};

/* All fields of the current card in one text, ";" between neighbours.
 * Resident: fields 1 to 15 in index order. Foreign: 18 positions laid out
 * like the resident record (see the integration guide); position 2 is the
 * sex, position 18 the English name after the comma. */
#define RECOGN_JOINED_RECORD 20

/* What the newer card kinds add, with either list current. Each gives 0 when
 * the current card has no such field (a resident card has none of them). */
#define RECOGN_CARD_TYPE 21       /* "I" 2017 foreigner's card, "Y" 2023 foreigner's card, "J" residence permit */
#define RECOGN_PASS_NUMBER 22     /* "J": the Hong Kong, Macau or Taiwan pass number */
#define RECOGN_ISSUE_COUNT 23     /* "J": how many times the permit was issued */
#define RECOGN_RENEWAL_COUNT 24   /* "Y": how many times the card was renewed */
#define RECOGN_PREVIOUS_CARD 25   /* "Y": link to the previous card's number */
#define RECOGN_EN_NAME_PRINTED 26 /* "I", "Y": the English name as printed, inner spaces kept */

/* The whole current card as one UTF-8 JSON object (not ANSI): its kind
 * ("resident", "permit", "foreign", "foreign2023") and every field under a
 * stable key, names and addresses taken from the card's own UCS-2 record so
 * that no character is lost. All of one card, whatever the worker does. */
#define RECOGN_WHOLE_CARD 27

/* Index 27's object with one more member, "photo": the card's photo as a
 * "data:image/png;base64,..." URL (exactly the pixels GetIdCardPhoto's bitmap
 * holds for this card), or null when this card's photo could not be made.
 * Fields and photo come from one stored card: they always belong together.
 * -1 when no card is stored. */
#define RECOGN_WHOLE_CARD_PHOTO 28

/* The reader's state as one UTF-8 JSON object, whenever the library is
 * initialised: {"connection": "usb" | "hid" | "com", "port": "COM3" or null,
 * "present": true when the last open or search of the reader succeeded}. */
#define RECOGN_READER_STATE 29

/* Creates the reader object, loads the vendor libraries beside recogn.dll and
 * detects the reader. 0 ready; -1 already initialised or no reader/library,
 * or another thread's InitIdCard or DeinitIdCard still running after 5 s. */
RECOGN_API int RECOGN_CDECL InitIdCard(void);

/* Stops a running worker and destroys the reader object, with the photo files
 * it made. -1 if not initialised (or called inside the callback); -2 when,
 * after 5 s, another thread is still inside the library, an InitIdCard is
 * still running, or the worker is still in a reader call: nothing is
 * destroyed, call it again later. */
RECOGN_API int RECOGN_CDECL DeinitIdCard(void);

/* Starts the polling worker; callback must not be null. */
RECOGN_API int RECOGN_CDECL DiscernIdCard(IdCardNotify callback, int userData);

/* Stops the polling worker and waits for it: the rest of the pass in flight.
 * Called from inside the callback it records the stop and returns 0 at once;
 * the worker ends afterwards. -2 when the worker is still in a reader call
 * after 5 s: it stops when that call returns, and a later call joins it. */
RECOGN_API int RECOGN_CDECL StopIdCardDiscern(void);

/* One read on the caller's thread: 0 a card was read and decoded. */
RECOGN_API int RECOGN_CDECL ReadIdCard(void);

/* The last card's photo as a new bitmap the caller deletes with DeleteObject.
 * While the worker makes the next card's photo it waits for it (at most 15 s)
 * and gives that card's; it also waits while another process works on the
 * photo files of the same folder (at most 15 s). NULL when there is none:
 * also when this card's photo could not be made, or another process has
 * since replaced the photo file (never another card's). */
RECOGN_API HBITMAP RECOGN_CDECL GetIdCardPhoto(void);

/* Copies field `index` of the last card and a terminating zero into buffer
 * (which may be NULL to ask for the size). Result: length in bytes plus one;
 * -1 for an empty field or no reader; 0 for an index that names no field. */
RECOGN_API int RECOGN_CDECL GetIdCardData(int index, char* buffer);

#ifdef __cplusplus
}
#endif

#endif /* RECOGN_H */
