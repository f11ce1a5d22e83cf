// fuzz_settings_file.cpp - settings.ini as any program or person may have
// written it: its [serve] settings read, written back into the same text and
// read again must give the same settings, every problem line is bounded,
// and another section's value survives the change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "serve/settings_file.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace idcard::serve;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    const ServeSettings settings = readServeSettings(text, &problems);
    for (const std::string& problem : problems) check(problem.size() < 400);
    check(settingsProblem(settings).empty());

    const std::string written = withServeSettings(text, settings);
    std::vector<std::string> again;
    const ServeSettings back = readServeSettings(written, &again);
    check(again.empty());
    check(back.port == settings.port && back.allowOrigins == settings.allowOrigins &&
          back.logonStart == settings.logonStart);

    std::string before, after;
    const bool had = settingValue(text, "desk", "service", &before);
    check(settingValue(written, "desk", "service", &after) == had);
    if (had) check(after == before);
    return 0;
}
