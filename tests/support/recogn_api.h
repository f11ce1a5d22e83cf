// recogn_api.h - the seven exports of a loaded recogn.dll, resolved by name.
// Their types come from the public header, so a changed signature fails to
// compile here rather than misbehave at run time.
#ifndef RECOGN_TEST_RECOGN_API_H
#define RECOGN_TEST_RECOGN_API_H

#include <windows.h>

#include "recogn.h"

namespace testsupport {

struct RecognApi {
    decltype(&::InitIdCard) InitIdCard = nullptr;
    decltype(&::DeinitIdCard) DeinitIdCard = nullptr;
    decltype(&::DiscernIdCard) DiscernIdCard = nullptr;
    decltype(&::StopIdCardDiscern) StopIdCardDiscern = nullptr;
    decltype(&::ReadIdCard) ReadIdCard = nullptr;
    decltype(&::GetIdCardPhoto) GetIdCardPhoto = nullptr;
    decltype(&::GetIdCardData) GetIdCardData = nullptr;

    // Resolves all seven; throws std::runtime_error naming a missing one.
    static RecognApi resolve(HMODULE module);
};

}  // namespace testsupport

#endif
