// bridge_files.cpp - paths and content types of the bridge page's files.
#include "bridge_files.h"

#include <cstring>

namespace idcard {
namespace serve {
namespace {

// Maps a request path to an entry of the embedded file table by exact, case-sensitive name, and
// picks a content type from the name's ending.
const char kPage[] = "bridge.html";
const char kFolder[] = "/bridge/";

bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t length = std::strlen(suffix);
    // The size test must come first: for a shorter text the subtraction would wrap and compare
    // would throw.
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

}  // namespace

const EmbeddedFile* findBridgeFile(const std::string& path) {
    std::string name;
    // The bare path has no file name, so it takes the page's; "/bridge/bridge.js" is cut after the
    // folder to "bridge.js".
    if (path == "/bridge") name = kPage;
    else if (path.compare(0, sizeof kFolder - 1, kFolder) == 0) name = path.substr(sizeof kFolder - 1);
    else return nullptr;
    for (std::size_t i = 0; i < kEmbeddedFileCount; ++i)
        if (name == kEmbeddedFiles[i].name) return &kEmbeddedFiles[i];
    return nullptr;
}

const char* bridgeContentType(const EmbeddedFile& file) {
    const std::string name = file.name;
    if (endsWith(name, ".html")) return "text/html; charset=utf-8";
    if (endsWith(name, ".js")) return "text/javascript; charset=utf-8";
    if (endsWith(name, ".css")) return "text/css; charset=utf-8";
    return "application/octet-stream";
}

}  // namespace serve
}  // namespace idcard
