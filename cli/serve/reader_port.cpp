// reader_port.cpp - ReaderPort over recogn.dll's seven exports.
#include "reader_port.h"

#include <recogn.h>

#include <cstdint>
#include <vector>

#include "bitmap_pixels.h"
#include "png_encode.h"
#include "recogn_client.h"

namespace idcard {
namespace serve {
namespace {

// Passed as the callback's userData, so a stray call is recognised.
const int kServeToken = 0x5E4E;

ReaderPort::CardCallback g_onCard = nullptr;

void __cdecl onLibraryEvent(int event, int userData) {
    if (event == RECOGN_EVENT_CARD && userData == kServeToken && g_onCard) g_onCard();
}

}  // namespace

bool ReaderPort::open() { return m_api.InitIdCard() == 0; }

void ReaderPort::close() { m_api.DeinitIdCard(); }

bool ReaderPort::readOnce() { return m_api.ReadIdCard() == 0; }

bool ReaderPort::startWatch(CardCallback onCard) {
    g_onCard = onCard;
    return m_api.DiscernIdCard(onLibraryEvent, kServeToken) == 0;
}

void ReaderPort::stopWatch() { m_api.StopIdCardDiscern(); }

bool ReaderPort::fetchCard(Json* card) {
    // The whole-card record as the library gives it (libraries without it
    // answer 0, and the fields are fetched instead).
    const std::string record = fetchBytes(m_api, RECOGN_WHOLE_CARD);
    if (!record.empty() && cardObjectFromRecord(record, card)) return true;
    CardView view;
    if (!fetchCurrentCard(m_api, &view)) return false;
    *card = cardObject(view);
    return true;
}

std::string ReaderPort::fetchPhoto() {
    const HBITMAP bitmap = m_api.GetIdCardPhoto();
    if (!bitmap) return std::string();
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    const bool read = readBitmapPixels(bitmap, &width, &height, &pixels);
    DeleteObject(bitmap);  // the host owns every bitmap it receives
    if (!read) return std::string();
    const std::string png = pngFromBottomUpBgr(width, height, pixels);
    return png.empty() ? std::string() : pngDataUrl(png);
}

bool ReaderPort::cardStored() {
    // Every card kind has its sex at index 2 or 3 (a resident card's 3 is the
    // nation), never empty; an empty store answers -1 for both.
    return m_api.GetIdCardData(RECOGN_WHOLE_CARD, nullptr) > 1 || m_api.GetIdCardData(2, nullptr) > 1 ||
           m_api.GetIdCardData(3, nullptr) > 1;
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
