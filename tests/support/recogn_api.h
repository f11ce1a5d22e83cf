// recogn_api.h - the seven exports of a loaded recogn.dll for the tests: the
// table idcard.exe uses (cli/recogn_exports.h), resolved or an exception.
#ifndef RECOGN_TEST_RECOGN_API_H
#define RECOGN_TEST_RECOGN_API_H

#include <windows.h>

#include "recogn_exports.h"

namespace testsupport {

using RecognApi = idcard::RecognApi;

// Resolves all seven; throws std::runtime_error naming a missing one.
RecognApi resolveRecognApi(HMODULE module);

}  // namespace testsupport

#endif
