// photo_mutex.cpp - the named mutex of a temp folder's photo files.
#include <cstdio>
#include <string>

#include "photo_file.h"
#include "photo_fingerprint.h"

HANDLE createPhotoMutex(const char* tempPath) {
    // One name per temp folder (case does not matter in a Windows path; the
    // temp folder's name as the system gives it is the same in every process,
    // so folding ASCII letters is enough).
    std::string folder = tempPath ? tempPath : "";
    for (char& c : folder)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::uint64_t hash =
        cardtext::hashBytes(cardtext::kHashSeed, reinterpret_cast<const unsigned char*>(folder.data()), folder.size());
    char name[64];
    std::snprintf(name, sizeof name, "Local\\recogn-photo-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
                  static_cast<unsigned long>(hash & 0xFFFFFFFFu));
    return CreateMutexA(nullptr, FALSE, name);
}
