// folder_spellings.cpp - spellings of one folder's path.
#include "folder_spellings.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

namespace spellings {
namespace {

std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
}

std::string withoutSlash(std::string path) {
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

std::string shortName(const std::string& path) {
    char out[MAX_PATH];
    const DWORD n = GetShortPathNameA(path.c_str(), out, sizeof out);
    return n > 0 && n < sizeof out ? std::string(out, n) : std::string();
}

// ASCII letters of the last part of the path in the other case.
std::string otherCase(const std::string& path) {
    std::string out = withoutSlash(path);
    for (std::size_t i = out.rfind('\\') + 1; i < out.size(); ++i) {
        char& c = out[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A mount-point reparse point (a junction) at `link` to `target`, as
// "mklink /j" makes it; else a directory symbolic link. False when the
// system supports neither.
bool makeJunction(const std::string& link, const std::string& target) {
    if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
    HANDLE dir = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool made = false;
    if (dir != INVALID_HANDLE_VALUE) {
        wchar_t wide[MAX_PATH];
        const int n = MultiByteToWideChar(CP_ACP, 0, withoutSlash(target).c_str(), -1, wide, MAX_PATH);
        const std::wstring substitute = L"\\??\\" + std::wstring(wide, n > 0 ? n - 1 : 0);
        // REPARSE_DATA_BUFFER's mount point form, laid out by hand: the tag,
        // the sizes, then the substitute and print names, each zero-ended.
        std::vector<unsigned char> buffer(8 + 8 + (substitute.size() + 1) * 2 + 2, 0);
        auto put16 = [&buffer](std::size_t at, std::size_t v) {
            buffer[at] = static_cast<unsigned char>(v & 0xFF);
            buffer[at + 1] = static_cast<unsigned char>(v >> 8);
        };
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        std::memcpy(buffer.data(), &tag, 4);
        put16(4, buffer.size() - 8);                 // ReparseDataLength
        put16(8, 0);                                 // SubstituteNameOffset
        put16(10, substitute.size() * 2);            // SubstituteNameLength
        put16(12, (substitute.size() + 1) * 2);      // PrintNameOffset
        put16(14, 0);                                // PrintNameLength
        std::memcpy(buffer.data() + 16, substitute.c_str(), substitute.size() * 2);
        DWORD returned = 0;
        made = DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                               0, &returned, nullptr) != FALSE;
        CloseHandle(dir);
    }
    if (made) return true;
    RemoveDirectoryA(link.c_str());
    typedef BOOLEAN(WINAPI * CreateLink)(LPCSTR, LPCSTR, DWORD);
    const CreateLink createLink = reinterpret_cast<CreateLink>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA")));
    // SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    return createLink && createLink(link.c_str(), withoutSlash(target).c_str(), 0x1 | 0x2);
}

// True when `path` names a folder in which a file made through `folder`
// shows: the spelling reaches that very folder.
bool reachesFolder(const std::string& path, const std::string& folder) {
    const std::string probe = withSlash(folder) + "spelling-probe.txt";
    HANDLE made = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (made == INVALID_HANDLE_VALUE) return false;
    CloseHandle(made);
    const bool seen = GetFileAttributesA((withSlash(path) + "spelling-probe.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
    DeleteFileA(probe.c_str());
    return seen;
}

}  // namespace

std::string makeLongFolder(const std::string& parent) {
    const std::string folder = withSlash(parent) + "Shared Photo Folder";
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return std::string();
    return withSlash(folder);
}

std::vector<Spelling> otherSpellings(const std::string& longFolder, std::vector<std::string>& missing) {
    std::vector<Spelling> out;
    auto offer = [&](const char* kind, const std::string& path) {
        const std::string spelt = withSlash(path);
        if (!path.empty() && spelt != longFolder && reachesFolder(spelt, longFolder)) out.push_back({kind, spelt});
        else missing.push_back(kind);
    };
    offer("short name", shortName(longFolder));
    offer("other case", otherCase(longFolder));
    const std::string parent = withoutSlash(longFolder).substr(0, withoutSlash(longFolder).rfind('\\'));
    const std::string link = parent + "\\junction to it";
    offer("junction", makeJunction(link, longFolder) ? link : std::string());
    return out;
}

unsigned long long folderIndex(const std::string& folder) {
    const DWORD everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES, everything, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info) != FALSE;
    CloseHandle(handle);
    return known ? static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow : 0;
}

bool remakeFolder(const std::string& folder, const std::string& spare) {
    const unsigned long long before = folderIndex(folder);
    for (int i = 0; i < 20; ++i) {
        if (!RemoveDirectoryA(folder.c_str())) return false;
        CreateDirectoryA((spare + std::to_string(i)).c_str(), nullptr);
        if (!CreateDirectoryA(folder.c_str(), nullptr)) return false;
        if (folderIndex(folder) != before) return true;
    }
    return false;
}

}  // namespace spellings
