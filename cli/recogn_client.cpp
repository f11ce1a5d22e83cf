// recogn_client.cpp - vendor library check and field fetching over the seven
// exports of recogn.dll.
#include "recogn_client.h"

#include <recogn.h>

#include <vector>

#include "text_win.h"

namespace idcard {
namespace {

// Every field and the joined record are cut from the card's 256-byte text
// record, so none comes near this size. The buffer is never smaller, because
// while the worker runs a new card may be stored between the size query and
// the copy, and the copy must still fit.
const int kMinFieldBuffer = 4096;

// Field `index` in UTF-8; "" when the field is empty or names no field.
std::string fetchField(int index) {
    const int size = GetIdCardData(index, nullptr);
    if (size <= 1) return std::string();
    std::vector<char> buffer(static_cast<size_t>(size < kMinFieldBuffer ? kMinFieldBuffer : size) + 1, '\0');
    const int copied = GetIdCardData(index, buffer.data());
    if (copied <= 1) return std::string();
    return ansiToUtf8(std::string(buffer.data()));
}

bool fileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::wstring recognDirectory() {
    const HMODULE module = GetModuleHandleW(L"recogn.dll");
    return module ? moduleDirectory(module) : std::wstring();
}

std::wstring moduleDirectory(HMODULE module) {
    std::vector<wchar_t> path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return std::wstring();
    std::wstring full(path.data(), length);
    const size_t slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : full.substr(0, slash);
}

std::string missingVendorLibrary() {
    const std::wstring directory = recognDirectory();
    if (directory.empty()) return "recogn.dll";
    for (const char* name : {"trendcote.dll", "WltRS.dll"})
        if (!fileExists(directory + L"\\" + utf8ToWide(name))) return name;
    return std::string();
}

CardKind currentCardKind() {
    // The library does not say which list is current, but the lists differ in
    // length: a resident card has 15 fields, so index 16 names no field and
    // gives 0; a foreign card's 16 is its card version, which gives its size,
    // or -1 when empty. Any non-zero answer therefore means a foreign card.
    return GetIdCardData(RECOGN_FOR_CARD_VERSION, nullptr) == 0 ? CardKind::Resident : CardKind::Foreign;
}

CardView fetchCardByFields() {
    const CardKind kind = currentCardKind();
    const int count = kind == CardKind::Foreign ? kForeignFieldCount : kResidentFieldCount;
    std::vector<std::string> fields;
    for (int index = 1; index <= count; ++index) fields.push_back(fetchField(index));
    return kind == CardKind::Foreign ? foreignView(fields) : residentView(fields);
}

bool fetchCardByRecord(CardView* view) {
    const std::string record = fetchField(RECOGN_JOINED_RECORD);
    if (!record.empty()) return viewFromJoinedRecord(record, view);
    CardView single = fetchCardByFields();
    for (const CardEntry& entry : single.entries)
        if (!entry.value.empty()) {
            *view = single;
            return true;
        }
    return false;  // nothing stored (the card was taken away already)
}

}  // namespace idcard
