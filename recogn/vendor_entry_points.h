// vendor_entry_points.h - the maker's entry points, the one list that names
// them: the reader object's table, its binding and its required check
// (vendor_calls.h), and idcard vendor-check's verdict on a folder's two
// libraries (cli/vendor_check.cpp). Pure: nothing but the list.
#ifndef RECOGN_VENDOR_ENTRY_POINTS_H
#define RECOGN_VENDOR_ENTRY_POINTS_H

// One a line, in lookup order: the library that has it (VendorLibrary:
// Reader trendcote.dll, Photo WltRS.dll); its need (VendorNeed): Required (a
// reader library without it counts as one that did not load: the reads call
// it), Optional (called where it is: without GetBmp no card has a photo,
// which the photo step reports) or Unused (looked up, never called); its
// name; its type (vendor_api.h). A library that lacks a Required or an
// Optional one lacks an entry point this library calls.
enum class VendorLibrary { Reader, Photo };
enum class VendorNeed { Required, Optional, Unused };

#define RECOGN_VENDOR_ENTRY_POINTS(X)                       \
    X(Reader, Required, HID_OpenPort, PFN_OpenPort)         \
    X(Reader, Required, HID_GetSAMStatus, PFN_GetSAMStatus) \
    X(Reader, Required, HID_ReadCard, PFN_ReadCard)         \
    X(Reader, Required, HID_ClosePort, PFN_ClosePort)       \
    X(Reader, Required, HID_GetSAMID, PFN_GetSAMID)         \
    X(Reader, Required, COM_SearchCOM, PFN_SearchCOM)       \
    X(Reader, Required, COM_OpenPort, PFN_ComOpenPort)      \
    X(Reader, Required, COM_ClosePort, PFN_ClosePort)       \
    X(Reader, Required, COM_GetSAMID, PFN_GetSAMID)         \
    X(Reader, Required, COM_ReadCard, PFN_ReadCard)         \
    X(Reader, Required, USB_OpenPort, PFN_OpenPort)         \
    X(Reader, Required, USB_ReadCard, PFN_ReadCard)         \
    X(Reader, Required, USB_ClosePort, PFN_ClosePort)       \
    X(Reader, Required, USB_GetSAMID, PFN_GetSAMID)         \
    X(Reader, Required, GetTextInfo, PFN_GetTextInfo)       \
    X(Reader, Unused, GetPic, PFN_GetPic)                   \
    X(Reader, Unused, GetCert, PFN_GetCert)                 \
    X(Photo, Optional, GetBmp, PFN_GetBmp)

#endif
