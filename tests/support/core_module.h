// core_module.h - for tests that link recogn_core and reach the reader object
// directly: points the library's module handle at a scenario's folder, so
// that initialisation finds trendcote.dll, WltRS.dll and plugin.ini there.
// (The scenario's own trendcote.dll module lies in that folder, which is all
// GetModuleFileNameA needs.) Such a program imports qx.dll from bin.
#ifndef RECOGN_TEST_CORE_MODULE_H
#define RECOGN_TEST_CORE_MODULE_H

#include "module.h"
#include "scenario.h"

namespace testsupport {

inline void pointLibraryAt(const Scenario& scenario) { g_hModule = scenario.readerModule(); }

}  // namespace testsupport

#endif
