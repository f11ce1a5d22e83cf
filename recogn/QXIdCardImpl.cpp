// QXIdCardImpl.cpp - construction of the reader object: its parts, wired
// together.
#include "QXIdCardImpl.h"

#include "ansi.h"

QXIdCardImpl::QXIdCardImpl()
    : m_store(&codePageFromWide, [](const std::string& gbk) { return wideFromCodePage(kGbkCodePage, gbk); }),
      m_link(m_vendor, [this](const cardtext::ReaderState& state) { m_store.showReader(state); }),
      m_photos(m_vendor) {}

// The photo files go with m_photos: only this object's own.
QXIdCardImpl::~QXIdCardImpl() = default;
