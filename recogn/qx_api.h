// qx_api.h - the host's imaging and logging library, qx.dll, imported by name.
//
// Every log line of this library goes through qxWriteInfo; the photo's BMP file
// becomes a bitmap through the image functions, called in the order load,
// properties, data pointer, make bitmap, release. All are cdecl.
#ifndef RECOGN_QX_API_H
#define RECOGN_QX_API_H

#include <windows.h>

#ifdef QX_BUILDING_DLL
#define QX_API __declspec(dllexport)
#else
#define QX_API __declspec(dllimport)
#endif

extern "C" {

// Log levels used by this library.
enum QxLogLevel { kLogError = 1, kLogWarn = 2, kLogInfo = 4 };

// Image property codes for qxGetImageProperty.
enum QxImageProperty {
    kImageWidth = 1,         // pixels per row
    kImageHeight = 2,        // number of rows
    kImageBytesPerPixel = 3, // 3 for 24-bit colour, 1 for 8-bit
    kImageStride = 4,        // bytes from one row's start to the next
};

typedef void* QxImage;

QX_API int __cdecl qxWriteInfo(int level, const char* format, ...);
QX_API QxImage __cdecl qxLoadImage(const char* path, int flags);
QX_API int __cdecl qxGetImageProperty(QxImage image, int code);
QX_API unsigned char* __cdecl qxGetImageData(QxImage image);
QX_API HBITMAP __cdecl qxCreateDDB(QxImage image, int flags);
QX_API int __cdecl qxReleaseImage(QxImage image);
}

#endif
