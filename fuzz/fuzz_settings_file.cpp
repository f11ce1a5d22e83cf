// fuzz_settings_file.cpp - settings.ini as anyone may have edited it: any
// bytes read as the desk's settings, then a key set and read back. The value
// set is the one read, and every other key reads as before.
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
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    const idcard::serve::DeskSettings before = idcard::serve::readDeskSettings(text, &problems);
    check(before.port >= 1 && before.port <= 65535);

    const std::string changed = idcard::serve::withSetting(text, "serve", "allow_origins", "https://a.example");
    std::string value;
    check(idcard::serve::settingValue(changed, "serve", "allow_origins", &value) && value == "https://a.example");
    problems.clear();
    const idcard::serve::DeskSettings after = idcard::serve::readDeskSettings(changed, &problems);
    check(after.port == before.port && after.logonStart == before.logonStart && after.service == before.service);
    return 0;
}
