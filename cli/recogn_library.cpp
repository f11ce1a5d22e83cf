// recogn_library.cpp - LoadLibrary and GetProcAddress for recogn.dll, and
// the checks for the files it needs beside it.
#include "recogn_library.h"

#include <vector>

#include "module_folder.h"
#include "pe_file_win.h"
#include "text_win.h"

namespace idcard {
namespace {

bool fileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The machine field of a PE file's header (IMAGE_FILE_MACHINE_*), or 0 when
// the file cannot be read or is no PE file.
WORD peMachine(const std::wstring& path) {
    bool present = false;
    const PeFile pe = readPeFileAt(path, &present);
    return pe.valid ? pe.machine : 0;
}

// This program's machine, which recogn.dll and every DLL in its process share.
#if defined(_WIN64)
const WORD kOwnMachine = IMAGE_FILE_MACHINE_AMD64;
#else
const WORD kOwnMachine = IMAGE_FILE_MACHINE_I386;
#endif

// The six functions recogn.dll imports from qx.dll.
const char* const kHostLibraryExports[] = {"qxWriteInfo",   "qxLoadImage",   "qxGetImageProperty",
                                           "qxGetImageData", "qxCreateDDB", "qxReleaseImage"};

// The qx.dll the loader gives recogn.dll: the one beside it (the folder
// LOAD_WITH_ALTERED_SEARCH_PATH searches first), else one on the search path;
// "" when there is none.
std::wstring hostLibraryPath(const std::wstring& directory) {
    const std::wstring beside = directory + L"\\qx.dll";
    if (fileExists(beside)) return beside;
    std::vector<wchar_t> found(32768, L'\0');
    const DWORD length = SearchPathW(nullptr, L"qx.dll", nullptr, static_cast<DWORD>(found.size()), found.data(), nullptr);
    return length > 0 && length < found.size() ? std::wstring(found.data(), length) : std::wstring();
}

// The system's text for `error`, with its "%1" (a file, in some texts, such
// as error 193's) filled with the file's name.
std::string systemMessage(DWORD error, const std::wstring& name) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring message = length && text ? std::wstring(text, length) : std::wstring();
    if (text) LocalFree(text);
    for (size_t at = message.find(L"%1"); at != std::wstring::npos; at = message.find(L"%1", at + name.size()))
        message.replace(at, 2, name);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                                message.back() == L'.'))
        message.pop_back();
    return "error " + std::to_string(error) + (message.empty() ? "" : ": " + wideToUtf8(message));
}

// "a 32-bit DLL", "a 64-bit DLL" or "a DLL for another machine", when the
// file at `path` is a DLL of another machine than this program; "" when it
// is of this program's, or no PE file at all (the loader then says why).
std::string otherBitnessOf(const std::wstring& path) {
    const WORD machine = peMachine(path);
    if (machine == 0 || machine == kOwnMachine) return std::string();
    const std::string theirs = peMachineBitness(machine);
    return theirs.empty() ? std::string("a DLL for another machine") : "a " + theirs + " DLL";
}

// The package's folder of this program's architecture, which holds the
// reference qx.dll and the simulated reader of the same bitness.
#if defined(_WIN64)
const char kPackageArch[] = "x64";
#else
const char kPackageArch[] = "x86";
#endif

// Loads qx.dll ahead of recogn.dll and checks its six functions: a qx.dll
// that lacks one makes Windows refuse recogn.dll with a bare "procedure not
// found", and Wine load it with a stub that ends the process when called.
// Left loaded: recogn.dll's import then resolves to this very module.
bool loadHostLibrary(const std::wstring& directory, RecognLibrary* library) {
    const std::string where = wideToUtf8(directory);
    const std::wstring path = hostLibraryPath(directory);
    if (path.empty()) {
        library->message = "qx.dll, the host library that recogn.dll imports, is missing beside recogn.dll in " + where +
                           " (copy the host's qx.dll there; to try things, the package's " + kPackageArch +
                           "/reference-qx/qx.dll)";
        return false;
    }
    const std::string otherBitness = otherBitnessOf(path);
    if (!otherBitness.empty()) {
        library->message = wideToUtf8(path) + ", the host library that recogn.dll imports, is " + otherBitness +
                           ", and this idcard.exe and recogn.dll are " + peMachineBitness(kOwnMachine) +
                           ": a process loads DLLs of its own bitness only (copy the host's " + peMachineBitness(kOwnMachine) +
                           " qx.dll there; to try things, the package's " + kPackageArch + "/reference-qx/qx.dll)";
        return false;
    }
    const HMODULE host = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!host) {
        library->message = wideToUtf8(path) + ", the host library that recogn.dll imports, does not load (" +
                           systemMessage(GetLastError(), L"qx.dll") + ")";
        return false;
    }
    for (const char* name : kHostLibraryExports)
        if (!GetProcAddress(host, name)) {
            library->message = wideToUtf8(path) + " lacks " + name +
                               ", one of the six functions recogn.dll imports from qx.dll (see the integration guide)";
            FreeLibrary(host);
            return false;
        }
    return true;
}

}  // namespace

RecognLibrary loadRecognLibrary() {
    RecognLibrary library;
    library.directory = moduleFolder(nullptr);
    const std::string where = wideToUtf8(library.directory);
    const std::wstring path = library.directory + L"\\recogn.dll";
    if (!fileExists(path)) {
        library.status = RecognLoadStatus::LibraryMissing;
        library.message = "recogn.dll is missing: it must be beside idcard.exe in " + where;
        return library;
    }
    const std::string otherBitness = otherBitnessOf(path);
    if (!otherBitness.empty()) {
        library.status = RecognLoadStatus::LoadFailed;
        library.message = "recogn.dll in " + where + " is " + otherBitness + ", and this idcard.exe is " +
                          peMachineBitness(kOwnMachine) + ": a process loads DLLs of its own bitness only (take idcard.exe and "
                          "recogn.dll from one folder of the package, " + kPackageArch + "/bin/ for this one)";
        return library;
    }

    // No error dialog box for a missing dependency: the message says it.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    if (loadHostLibrary(library.directory, &library)) {
        library.module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!library.module) {
            library.status = RecognLoadStatus::LoadFailed;
            library.message =
                "recogn.dll in " + where + " does not load (" + systemMessage(GetLastError(), L"recogn.dll") + ")";
        }
    } else {
        library.status = RecognLoadStatus::HostLibraryMissing;
    }
    SetErrorMode(previousMode);
    if (!library.module) return library;

    if (const char* missing = findRecognExports(library.module, &library.api)) {
        library.status = RecognLoadStatus::ExportMissing;
        library.message = "recogn.dll in " + where + " lacks the export " + missing + ": it is not this library";
        return library;
    }
    library.status = RecognLoadStatus::Loaded;
    return library;
}

std::string missingVendorLibrary(const RecognLibrary& library) {
    for (const char* name : {"trendcote.dll", "WltRS.dll"})
        if (!fileExists(library.directory + L"\\" + utf8ToWide(name))) return name;
    return std::string();
}

std::string otherBitnessVendorLibrary(const RecognLibrary& library) {
    for (const char* name : {"trendcote.dll", "WltRS.dll"}) {
        const WORD machine = peMachine(library.directory + L"\\" + utf8ToWide(name));
        if (machine != 0 && machine != kOwnMachine) return name;
    }
    return std::string();
}

std::string otherBitnessVendorMessage(const RecognLibrary& library, const std::string& name) {
    const std::string own = peMachineBitness(kOwnMachine);
    return name + " beside recogn.dll in " + wideToUtf8(library.directory) + " is " +
           otherBitnessOf(library.directory + L"\\" + utf8ToWide(name)) + ", and this recogn.dll is " + own +
           ": a process loads DLLs of its own bitness only (copy the reader maker's " + own + " trendcote.dll and WltRS.dll there; to try things, the package's " + kPackageArch +
           "/simulator/ has simulated ones)";
}

std::string vendorLoadFailure(const RecognLibrary& library) {
    for (const char* name : {"trendcote.dll", "WltRS.dll"}) {
        const std::wstring path = library.directory + L"\\" + utf8ToWide(name);
        if (GetModuleHandleW(path.c_str())) continue;
        const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        const DWORD error = GetLastError();
        SetErrorMode(previousMode);
        if (module) {
            FreeLibrary(module);
            continue;
        }
        const std::string what = std::string(name) == "WltRS.dll" ? "the photo decoder " : "the card reader library ";
        return what + wideToUtf8(path) + " does not load (" + systemMessage(error, utf8ToWide(name)) +
               "): a damaged copy, or a DLL it needs is missing (copy the reader maker's trendcote.dll and "
               "WltRS.dll there again, with what its installer puts beside them)";
    }
    return std::string();
}

std::string missingVendorMessage(const RecognLibrary& library, const std::string& missing) {
    const std::string what = missing == "WltRS.dll" ? "the photo decoder" : "the card reader library";
    return what + " " + missing + " is missing beside recogn.dll in " + wideToUtf8(library.directory) +
           " (copy the reader maker's trendcote.dll and WltRS.dll there; to try things, the package's " + kPackageArch +
           "/simulator/ has simulated ones)";
}

}  // namespace idcard
