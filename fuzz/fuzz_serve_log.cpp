// fuzz_serve_log.cpp - any request values through the service's log: what is
// shown is printable ASCII, within its bound (with the "...(N bytes)" of a
// cut value), every backslash begins an escape, and apart from escapes it
// never holds a run of 16 token characters with a digit in it or a hex-only
// one; the request log writes no more than its lines a second plus the
// count lines, whatever it is fed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "serve/serve_log.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool isRunChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '/' ||
           c == '=' || c == '_' || c == '-';
}

void checkShown(const std::string& text, const std::string& shown, std::size_t max) {
    const std::string cut = "...(" + std::to_string(text.size()) + " bytes)";
    const bool wasCut = shown.size() >= cut.size() && shown.compare(shown.size() - cut.size(), cut.size(), cut) == 0;
    check(shown.size() <= max + (wasCut ? cut.size() : 0));
    // Whole runs (between escapes and other characters) as shown.
    std::size_t run = 0;
    bool digit = false, hex = true;
    const auto endRun = [&] {
        check(run < 16 || !(digit || hex));
        run = 0;
        digit = false;
        hex = true;
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const char c = shown[i];
        check(c >= 0x20 && c < 0x7f);
        if (c == '\\') {  // an escape, \xHH: not part of a run of the value
            check(i + 3 < shown.size() && shown[i + 1] == 'x');
            i += 3;
            endRun();
            continue;
        }
        if (!isRunChar(c)) {
            endRun();
            continue;
        }
        ++run;
        digit = digit || (c >= '0' && c <= '9');
        hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    }
    endRun();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t max : {0u, 8u, 48u, 200u}) checkShown(text, idcard::serve::logSafe(text, max), max);

    // The same bytes as every value of a stream of requests, some kinds over.
    std::size_t bytes = 0, lines = 0;
    idcard::serve::RequestLog log([&](const std::string& line) {
        bytes += line.size();
        for (char c : line) lines += c == '\n';
    });
    const std::chrono::steady_clock::time_point t0{};
    for (std::size_t i = 0; i < 64; ++i) {
        idcard::serve::RequestNote note;
        note.method = i % 3 ? "GET" : text;
        note.target = text.substr(0, i);
        note.status = 400 + static_cast<int>(i % 7);
        note.code = i % 2 ? text : "bad_request";
        note.refused = i % 5 != 0;
        note.hasOrigin = true;
        note.origin = text;
        log.note(note, t0 + std::chrono::milliseconds(i * 10));
    }
    log.flush(t0 + std::chrono::seconds(1));
    check(lines <= 5 + 2);
    return 0;
}
