// QXIdCardImpl.cpp - construction of the reader object (its parts, wired
// together) and the operations that only hand on to one part.
#include "QXIdCardImpl.h"

#include "ansi.h"

QXIdCardImpl::QXIdCardImpl()
    : m_store(&codePageFromWide, [](const std::string& gbk) { return wideFromCodePage(kGbkCodePage, gbk); }),
      m_link(m_vendor, [this](const cardtext::ReaderState& state) { m_store.showReader(state); }),
      m_photos(m_vendor) {}

// The photo files go with m_photos: only this object's own.
QXIdCardImpl::~QXIdCardImpl() = default;

void QXIdCardImpl::clearIdCardInfo() { m_store.clear(); }

HBITMAP QXIdCardImpl::IdCardGetPhoto() {
    return m_photos.load([this] { return m_store.current(); });
}
