// user_profile.cpp - the process token's user and LOCALAPPDATA.
#include "user_profile.h"

#include <windows.h>
#include <sddl.h>

#include <vector>

namespace idcard {

// Reads the SID from the process token, so a thread that impersonates another user does not change
// the result.
std::wstring currentUserSid() {
    HANDLE process = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process)) return std::wstring();
    DWORD size = 0;
    // Called without a buffer only to learn the size; the failure is expected, and a size left at
    // 0 is caught below.
    GetTokenInformation(process, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    const bool got = size && GetTokenInformation(process, TokenUser, buffer.data(), size, &size);
    CloseHandle(process);
    if (!got) return std::wstring();
    LPWSTR sid = nullptr;
    // The SID points into buffer, which must outlive this call. The text is allocated by the
    // system, hence the copy before LocalFree.
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) return std::wstring();
    const std::wstring text(sid);
    LocalFree(sid);
    return text;
}

std::wstring userDataFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    // When the value does not fit, the call returns the size it needs, so n >= MAX_PATH means
    // folder holds no usable path.
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    return std::wstring(folder) + L"\\recogn";
}

std::wstring userDataFile(const wchar_t* name) {
    const std::wstring folder = userDataFolder();
    return folder.empty() ? std::wstring() : folder + L"\\" + name;
}

}  // namespace idcard
