// photo_mutex.h - the photo mutex of a temp folder: one for every process of
// the session that uses the folder, however its path is spelt.
#ifndef RECOGN_PHOTO_MUTEX_H
#define RECOGN_PHOTO_MUTEX_H

#include <windows.h>

// Opens (or creates) the mutex of the folder `tempPath`, named by the
// folder's identity; by its text when the folder cannot be opened. Null when
// no mutex can be made.
HANDLE openPhotoMutex(const char* tempPath);

#endif
