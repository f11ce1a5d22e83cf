// reader_port.cpp - ReaderPort over recogn.dll's seven exports.
#include "reader_port.h"

#include <recogn.h>

#include <cstdint>
#include <vector>

#include "recogn_client.h"

namespace idcard {
namespace serve {
namespace {

// Passed as the callback's userData, so a stray call is recognised.
const int kServeToken = 0x5E4E;

ReaderPort::CardCallback g_onCard = nullptr;

// More than index 28 ever writes, its zero included: the whole-card record
// (at most 8192 bytes) and the photo, a 102 x 126 PNG as a data URL (under
// 52 KiB even stored without compression).
const int kWholeCardPhotoBytes = 96 * 1024;

void __cdecl onLibraryEvent(int event, int userData) {
    if (event == RECOGN_EVENT_CARD && userData == kServeToken && g_onCard) g_onCard();
}

}  // namespace

bool ReaderPort::open() { return m_api.InitIdCard() == 0; }

int ReaderPort::close() { return m_api.DeinitIdCard(); }

bool ReaderPort::readOnce() { return m_api.ReadIdCard() == 0; }

bool ReaderPort::startWatch(CardCallback onCard) {
    g_onCard = onCard;
    return m_api.DiscernIdCard(onLibraryEvent, kServeToken) == 0;
}

void ReaderPort::stopWatch() { m_api.StopIdCardDiscern(); }

std::string ReaderPort::fetchCard() {
    // A fixed buffer, not one sized by a query: the worker may store a new
    // card between a size query and the copy (and a query costs a copy).
    std::vector<char> buffer(kWholeCardPhotoBytes + 1, '\0');
    const int copied = m_api.GetIdCardData(RECOGN_WHOLE_CARD_PHOTO, buffer.data());
    if (copied <= 1 || copied > kWholeCardPhotoBytes) return std::string();
    return std::string(buffer.data());
}

bool ReaderPort::cardStored() {
    // The whole-card record without its photo: the cheapest question.
    return m_api.GetIdCardData(RECOGN_WHOLE_CARD, nullptr) > 1;
}

bool ReaderPort::readerState(ReaderView* view) {
    return readerViewFromJson(fetchBytes(m_api, RECOGN_READER_STATE), view);
}

std::string ReaderPort::missingLibrary() { return missingVendorLibrary(m_library); }

std::string ReaderPort::libraryVersion() {
    const std::wstring& folder = m_library.directory;
    if (folder.empty()) return std::string();
    const std::wstring path = folder + L"\\recogn.dll";
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return std::string();
    std::vector<std::uint8_t> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof *info)
        return std::string();
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace serve
}  // namespace idcard
