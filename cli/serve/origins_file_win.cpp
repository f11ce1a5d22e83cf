// origins_file_win.cpp - serve-origins.txt read (up to 64 KiB) and parsed.
#include "origins_file_win.h"

#include "file_text.h"
#include "module_folder.h"
#include "security.h"

namespace idcard {
namespace serve {

std::vector<std::string> loadOriginsFile(std::vector<std::string>* problems) {
    std::string text;
    if (!readFileText(moduleFolder(nullptr) + L"\\serve-origins.txt", 65536, &text)) return {};
    return parseOriginList(text, problems);
}

}  // namespace serve
}  // namespace idcard
