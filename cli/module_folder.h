// module_folder.h - the folder a loaded module (or the running program) was
// loaded from: where idcard.exe finds recogn.dll and serve-origins.txt, and
// where a test program finds the build's DLLs.
#ifndef IDCARD_MODULE_FOLDER_H
#define IDCARD_MODULE_FOLDER_H

#include <windows.h>

#include <string>

namespace idcard {

// The folder of `module` (nullptr: the running program), without a trailing
// backslash; "." for a bare file name, "" when the system gives no path.
std::wstring moduleFolder(HMODULE module);

}  // namespace idcard

#endif
