// files.cpp - file helpers over the wide Win32 API.
#include "files.h"

#include <windows.h>

#include "gbk.h"

namespace testsupport {

// Wraps Win32 file calls and reports failure through false or empty results. Narrow paths are
// widened with wideFromAnsi, then longPath adds the prefix that lifts the MAX_PATH limit just
// before the call. Windows does not normalise prefixed paths, so they must be absolute and use
// backslashes; sourcePath converts its slashes for that reason. Paths already prefixed, or without
// a drive letter, pass through unchanged.
std::wstring longPath(const std::wstring& path) {
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
    if (path.size() >= 2 && path[1] == L':') return L"\\\\?\\" + path;
    return path;
}

bool fileExistsW(const std::wstring& path) {
    // A directory of that name does not count as a file.
    const DWORD a = GetFileAttributesW(longPath(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool fileExists(const std::string& path) { return fileExistsW(wideFromAnsi(path)); }

std::string readFile(const std::string& path) {
    // Sharing for writing lets a file be read while another handle still has it open for writing.
    HANDLE h = CreateFileW(longPath(wideFromAnsi(path)).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char chunk[4096];
    // At the end of the file ReadFile succeeds with zero bytes, which ends the loop; a read error
    // ends it too and keeps what was read so far.
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(h);
    return bytes;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    // An existing file is truncated. With no sharing, the open fails while another handle has the
    // file open for reading or writing.
    HANDLE h = CreateFileW(longPath(wideFromAnsi(path)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

bool removeFile(const std::string& path) { return DeleteFileW(longPath(wideFromAnsi(path)).c_str()) != 0; }

bool makeDirectories(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD a = GetFileAttributesW(longPath(path).c_str());
    if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t slash = path.find_last_of(L'\\');
    // Parents come first. For C:\a\b the recursion makes C:\a and stops there, as the backslash at
    // index 2 belongs to the drive root. A parent's failure shows up in the call below.
    if (slash != std::wstring::npos && slash > 2) makeDirectories(path.substr(0, slash));
    // Another process may create the folder after the check above, which counts as success.
    return CreateDirectoryW(longPath(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool copyFileW(const std::wstring& from, const std::wstring& to) {
    return CopyFileW(longPath(from).c_str(), longPath(to).c_str(), FALSE) != 0;
}

std::vector<std::wstring> subdirectories(const std::wstring& path) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(longPath(path + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return names;
}

bool removeFilesExcept(const std::wstring& path, const std::wstring& keep) {
    bool all = true;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(longPath(path + L"\\*").c_str(), &data);
    // A folder that cannot be listed counts as having nothing left to delete.
    if (h == INVALID_HANDLE_VALUE) return true;
    do {
        const std::wstring name = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == keep) continue;
        const std::wstring child = longPath(path + L"\\" + name);
        // DeleteFileW refuses read-only files, so the attribute is cleared first.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        // The deletion stands left of && so that it still runs after an earlier failure.
        all = DeleteFileW(child.c_str()) && all;
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return all;
}

bool removeTree(const std::wstring& path) {
    bool all = true;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(longPath(path + L"\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                all = removeTree(child) && all;
            } else {
                SetFileAttributesW(longPath(child).c_str(), FILE_ATTRIBUTE_NORMAL);
                all = DeleteFileW(longPath(child).c_str()) && all;
            }
        } while (FindNextFileW(h, &data));
        // An open search handle would keep the folder from being removed below.
        FindClose(h);
    }
    // A missing folder gives false too, since there is nothing for RemoveDirectoryW to remove.
    return RemoveDirectoryW(longPath(path).c_str()) && all;
}

std::string sourcePath(const std::string& relative) {
    std::string root = RECOGN_SOURCE_DIR;
    if (!root.empty() && root[0] == '/') root = "Z:" + root;  // Wine's drive for the Unix root
    std::string path = root + "/" + relative;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

}  // namespace testsupport
