// photo_file.h - writing the photo record to its file, checked to the last
// byte.
#ifndef RECOGN_PHOTO_FILE_H
#define RECOGN_PHOTO_FILE_H

#include <windows.h>

#include <cstdio>

// Writes the 1024-byte record in one write and closes the file (always);
// false on a short write or a failed close, so that a half-written
// "zp.wlt" is never handed to the decoder.
bool writePhotoRecord(std::FILE* file, const unsigned char* record);

// How the photo record's file is opened: fopen, a variable so that a test
// can hand the photo step a stream that refuses its bytes.
typedef std::FILE* (*OpenPhotoFileFn)(const char* name, const char* mode);
extern OpenPhotoFileFn g_pfnOpenPhotoFile;

#endif
