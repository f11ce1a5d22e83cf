// fuzz_card_file.cpp - any bytes as a card file: the parser refuses them
// with a reason or builds a card whose records have their fixed sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "card_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    simcard::CardFile file;
    std::string error;
    if (!simcard::parseCardFile(text, file, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    simcard::CardSetup setup;
    // A photo path would read a file: keep the fuzzer to the built-in portraits.
    const bool builtIn = file.photo.empty() || file.photo == "none" ||
                         file.photo.find_first_not_of("0123456789") == std::string::npos;
    if (!builtIn) return 0;
    if (simcard::buildCard(file, ".", setup, error)) {
        if (setup.text.size() != 256 || setup.photo.size() != 1024) std::abort();
    }
    return 0;
}
