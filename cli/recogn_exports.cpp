// recogn_exports.cpp - GetProcAddress for each of the seven exports.
#include "recogn_exports.h"

namespace idcard {
namespace {

template <typename Function>
bool findExport(HMODULE module, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *function != nullptr;
}

}  // namespace

// All or nothing: on success returns nullptr with every pointer set; otherwise returns the first
// missing export's name, a string literal the caller need not free, and leaves *api reset, never
// half filled.
const char* findRecognExports(HMODULE module, RecognApi* api) {
    RecognApi found;
#define IDCARD_FIND_EXPORT(name)                     \
    if (!findExport(module, #name, &found.name)) { \
        *api = RecognApi();                          \
        return #name;                                \
    }
    IDCARD_RECOGN_EXPORTS(IDCARD_FIND_EXPORT)
#undef IDCARD_FIND_EXPORT
    *api = found;
    return nullptr;
}

}  // namespace idcard
