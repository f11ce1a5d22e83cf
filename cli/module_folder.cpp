// module_folder.cpp - GetModuleFileNameW, cut at the last separator.
#include "module_folder.h"

#include <vector>

namespace idcard {

std::wstring moduleFolder(HMODULE module) {
    // The longest path the system gives (32767 characters and the zero).
    std::vector<wchar_t> path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return std::wstring();
    const std::wstring full(path.data(), length);
    const size_t slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : full.substr(0, slash);
}

}  // namespace idcard
