// image_store.cpp - the set of live images and the load/release counts.
#include "image_store.h"

#include <set>

namespace qx {
namespace {

std::set<Bitmap*>& liveImages() {
    static std::set<Bitmap*> images;
    return images;
}

// Both change only together with the set under imageLock(), so loads minus releases equals the
// number of live images.
int g_nLoads = 0;
int g_nReleases = 0;

}  // namespace

void* storeImage(std::unique_ptr<Bitmap> bitmap) {
    if (!bitmap) return nullptr;
    ScopedLock lock(imageLock());
    try {
        // The unique_ptr still owns the bitmap while insert can throw, so the early return frees
        // it.
        liveImages().insert(bitmap.get());
    } catch (...) {
        return nullptr;
    }
    ++g_nLoads;
    return bitmap.release();
}

bool releaseImage(void* handle) {
    Bitmap* bitmap = nullptr;
    {
        ScopedLock lock(imageLock());
        bitmap = findImageLocked(handle);
        if (bitmap == nullptr) return false;
        liveImages().erase(bitmap);
        ++g_nReleases;
    }
    // Once erased, the bitmap can't be found by another thread, so it is deleted outside the lock;
    // a second release of the handle fails at the lookup.
    delete bitmap;
    return true;
}

void imageCounts(int& loads, int& releases) {
    ScopedLock lock(imageLock());
    loads = g_nLoads;
    releases = g_nReleases;
}

Bitmap* findImageLocked(void* handle) {
    if (handle == nullptr) return nullptr;
    auto& images = liveImages();
    auto it = images.find(static_cast<Bitmap*>(handle));
    return it == images.end() ? nullptr : *it;
}

}  // namespace qx
