// vendor_api.h - the reader maker's libraries as this library calls them.
//
// trendcote.dll drives the reader; WltRS.dll decodes the card's photo record.
// Both are loaded at run time from this library's own directory and every entry
// point is looked up by name. All use the stdcall convention, return a 32-bit
// int and write only into buffers the caller owns. A nonzero result of an open,
// status, identifier, search or read call is a failure; close results are
// ignored. Port calls come from one thread at a time, in the order open,
// (HID: SAM status), SAM identifier (first read of a pass only), read, close.
#ifndef RECOGN_VENDOR_API_H
#define RECOGN_VENDOR_API_H

#define VENDOR_CALL __stdcall

// Sizes fixed by the card and the reader protocol.
enum {
    kTextRecordSize = 256,    // 128 UCS-2 little-endian characters
    kPhotoRecordSize = 1024,  // compressed photo, the input of GetBmp
    kSamIdSize = 16,
    kComPortSize = 10,        // at most 9 characters and a terminating zero
};

extern "C" {
typedef int(VENDOR_CALL* PFN_OpenPort)(void);            // USB_, HID_: 0 = reader answered
typedef int(VENDOR_CALL* PFN_ComOpenPort)(const char*);   // port name, e.g. "COM3"
typedef int(VENDOR_CALL* PFN_ClosePort)(void);
typedef int(VENDOR_CALL* PFN_SearchCOM)(char*);           // writes the found port name (10 bytes)
typedef int(VENDOR_CALL* PFN_GetSAMStatus)(void);
typedef int(VENDOR_CALL* PFN_GetSAMID)(unsigned char*);   // 16 bytes
typedef int(VENDOR_CALL* PFN_ReadCard)(unsigned char* text, unsigned char* photo);  // 256, 1024
// Writes field `index` (1 name .. 9 validity end) of a text record as
// zero-terminated ANSI text; the result is not used.
typedef int(VENDOR_CALL* PFN_GetTextInfo)(const unsigned char* text, int index, char* out);
typedef int(VENDOR_CALL* PFN_GetPic)(void);   // looked up, never called
typedef int(VENDOR_CALL* PFN_GetCert)(void);  // looked up, never called
// WltRS.dll: decodes the photo file (".wlt") into a BMP beside it (".bmp"); 1 = success.
typedef int(VENDOR_CALL* PFN_GetBmp)(const char* path, int mode);
}

#endif
