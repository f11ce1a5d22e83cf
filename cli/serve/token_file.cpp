// token_file.cpp - making, protecting and reading the token file.
//
// The file is created with a protected DACL that grants the current user
// alone full access (no inherited entries), in CREATE_NEW mode so an
// existing file is never replaced. The random bytes come from
// BCryptGenRandom (the system's preferred generator).
#include "token_file.h"

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include "file_text.h"
#include "text_win.h"
#include "token_text.h"
#include "user_profile.h"

namespace idcard {
namespace serve {
namespace {

const DWORD kTokenBytes = 32;

// "D:P(A;;FA;;;<user's SID>)": the user, full access, nothing inherited.
bool userOnlyDescriptor(PSECURITY_DESCRIPTOR* descriptor) {
    const std::wstring sid = currentUserSid();
    if (sid.empty()) return false;
    const std::wstring sddl = L"D:P(A;;FA;;;" + sid + L")";
    return ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, descriptor, nullptr) !=
           FALSE;
}

// 0 written, 1 the file exists already, -1 failed.
int createTokenFile(const std::wstring& path, const std::string& token) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!userOnlyDescriptor(&descriptor)) return -1;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD lastError = GetLastError();
    LocalFree(descriptor);
    if (file == INVALID_HANDLE_VALUE) return lastError == ERROR_FILE_EXISTS ? 1 : -1;
    DWORD written = 0;
    const bool ok = WriteFile(file, token.data(), static_cast<DWORD>(token.size()), &written, nullptr) &&
                    written == token.size();
    CloseHandle(file);
    if (!ok) DeleteFileW(path.c_str());
    return ok ? 0 : -1;
}

}  // namespace

std::string randomToken() {
    unsigned char bytes[kTokenBytes];
    if (BCryptGenRandom(nullptr, bytes, kTokenBytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return std::string();
    const std::string text = tokenText(bytes, kTokenBytes);
    SecureZeroMemory(bytes, sizeof bytes);
    return text;
}

std::wstring defaultTokenPath() { return userDataFile(L"idcard-serve.token"); }

bool loadOrCreateToken(const std::wstring& path, std::string* token, std::string* error) {
    if (path.empty()) {
        *error = "the user's profile folder (LOCALAPPDATA) is not known";
        return false;
    }
    const size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos) CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);

    // Two services starting at once: the one that loses CREATE_NEW reads
    // the winner's file, which may take a moment to be written.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string text;
        if (readFileText(path, 256, &text)) {
            text = trimBlanks(text);
            if (isTokenText(text)) {
                *token = text;
                return true;
            }
            if (attempt >= 5) {
                *error = "the token file " + wideToUtf8(path) + " holds no token; delete it to have a new one made";
                return false;
            }
            Sleep(50);
            continue;
        }
        const std::string fresh = randomToken();
        if (fresh.empty()) {
            *error = "no random numbers from the system (BCryptGenRandom)";
            return false;
        }
        const int created = createTokenFile(path, fresh);
        if (created == 0) {
            *token = fresh;
            return true;
        }
        if (created < 0) {
            *error = "cannot create the token file " + wideToUtf8(path);
            return false;
        }
    }
    *error = "cannot read the token file " + wideToUtf8(path);
    return false;
}

}  // namespace serve
}  // namespace idcard
