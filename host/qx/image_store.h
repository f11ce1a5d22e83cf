// image_store.h - the live images behind the opaque handles of qx.dll.
//
// A handle is the address of a Bitmap, but it is only used after it has been
// found in the set of live images, so a null, stale or made-up handle gets
// the failure result instead of a crash. Every function takes imageLock().
#ifndef QX_IMAGE_STORE_H
#define QX_IMAGE_STORE_H

#include <memory>

#include "bmp_decode.h"
#include "qx_module.h"

namespace qx {

using Bitmap = bmp::Bitmap;

// Takes ownership and returns the handle; counts a load. Null if it cannot
// be stored (out of memory), the bitmap then being freed.
void* storeImage(std::unique_ptr<Bitmap> bitmap);

// Frees the image and counts a release; false for an unknown handle.
bool releaseImage(void* handle);

// Loads and releases so far.
void imageCounts(int& loads, int& releases);

// The live bitmap behind handle, or null; the caller holds imageLock().
Bitmap* findImageLocked(void* handle);

// Runs fn(bitmap) under the lock when handle is live and returns its
// result, else returns fallback. fn must not throw.
template <typename Result, typename Fn>
Result withImage(void* handle, Result fallback, Fn fn) {
    ScopedLock lock(imageLock());
    Bitmap* bitmap = findImageLocked(handle);
    return bitmap != nullptr ? fn(*bitmap) : fallback;
}

}  // namespace qx

#endif
