// recogn_exports.h - the seven exports of recogn.dll as one table of function
// pointers, found by name in a loaded module: the one list that idcard.exe
// and the test programs both use. Their types come from the public header, so
// a changed signature fails to compile here rather than misbehave at run time.
#ifndef IDCARD_RECOGN_EXPORTS_H
#define IDCARD_RECOGN_EXPORTS_H

#include <windows.h>

#include <recogn.h>

namespace idcard {

// X(name) for each export, in the order of recogn.h.
#define IDCARD_RECOGN_EXPORTS(X) \
    X(InitIdCard)                \
    X(DeinitIdCard)              \
    X(DiscernIdCard)             \
    X(StopIdCardDiscern)         \
    X(ReadIdCard)                \
    X(GetIdCardPhoto)            \
    X(GetIdCardData)

// The seven exports, named as in recogn.h.
struct RecognApi {
#define IDCARD_RECOGN_EXPORT_SLOT(name) decltype(&::name) name = nullptr;
    IDCARD_RECOGN_EXPORTS(IDCARD_RECOGN_EXPORT_SLOT)
#undef IDCARD_RECOGN_EXPORT_SLOT
};

// Fills every entry from `module` and gives nullptr, or gives the name of the
// first export the module lacks and leaves *api all null.
const char* findRecognExports(HMODULE module, RecognApi* api);

}  // namespace idcard

#endif
