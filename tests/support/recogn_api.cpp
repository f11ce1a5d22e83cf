// recogn_api.cpp - the exports of recogn.dll, or an exception for the test.
#include "recogn_api.h"

#include <stdexcept>
#include <string>

namespace testsupport {

RecognApi resolveRecognApi(HMODULE module) {
    if (!module) throw std::runtime_error("recogn.dll is not loaded");
    RecognApi api;
    if (const char* missing = idcard::findRecognExports(module, &api))
        throw std::runtime_error(std::string("recogn.dll does not export ") + missing);
    return api;
}

}  // namespace testsupport
