// QXIdCardImpl.cpp - construction and destruction of the reader object: its
// parts, wired together, and the photo files it made removed at the end.
#include "QXIdCardImpl.h"

#include <cstring>

#include "ansi.h"

QXIdCardImpl::QXIdCardImpl()
    : m_store(&codePageFromWide, [](const std::string& gbk) { return wideFromCodePage(kGbkCodePage, gbk); }),
      m_link(m_vendor, [this](const cardtext::ReaderState& state) { m_store.showReader(state); }) {
    std::memset(m_szTempPath, 0, sizeof m_szTempPath);
}

QXIdCardImpl::~QXIdCardImpl() {
    // Only this object's own photo files go: another process sharing the
    // temp folder may have made the files there now. (DeinitIdCard has
    // removed them already, within its bound; this is for any other end.)
    deleteOwnPhotoFiles(0);
}

void QXIdCardImpl::clearIdCardInfo() { m_store.clear(); }
