// recogn_api.cpp - resolves the exports of recogn.dll.
#include "recogn_api.h"

#include <stdexcept>
#include <string>

namespace testsupport {
namespace {

template <typename Fn>
void bind(HMODULE module, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!slot) throw std::runtime_error(std::string("recogn.dll does not export ") + name);
}

}  // namespace

RecognApi RecognApi::resolve(HMODULE module) {
    if (!module) throw std::runtime_error("recogn.dll is not loaded");
    RecognApi api;
    bind(module, "InitIdCard", api.InitIdCard);
    bind(module, "DeinitIdCard", api.DeinitIdCard);
    bind(module, "DiscernIdCard", api.DiscernIdCard);
    bind(module, "StopIdCardDiscern", api.StopIdCardDiscern);
    bind(module, "ReadIdCard", api.ReadIdCard);
    bind(module, "GetIdCardPhoto", api.GetIdCardPhoto);
    bind(module, "GetIdCardData", api.GetIdCardData);
    return api;
}

}  // namespace testsupport
