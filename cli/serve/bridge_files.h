// bridge_files.h - the bridge page's files (cli/serve/bridge/), built into
// idcard.exe: "/bridge" is its page, "/bridge/<name>" its script and style.
// Pure: the lookup of a path and its content type.
#ifndef IDCARD_SERVE_BRIDGE_FILES_H
#define IDCARD_SERVE_BRIDGE_FILES_H

#include <cstddef>
#include <string>

namespace idcard {
namespace serve {

struct EmbeddedFile {
    const char* name;  // file name in cli/serve/bridge/
    const unsigned char* bytes;
    std::size_t size;
};

// Made at build time from cli/serve/bridge/ (cmake/embed_files.cmake).
extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

// The file a request path names ("/bridge", "/bridge/bridge.js"), or null.
const EmbeddedFile* findBridgeFile(const std::string& path);

// "text/html; charset=utf-8" and the like, by the name's extension.
const char* bridgeContentType(const EmbeddedFile& file);

}  // namespace serve
}  // namespace idcard

#endif
