// pe_file_win.h - pe_file.h's reader on a file: its bytes read with
// CreateFileW (never loaded as a module, so a DLL of the other bitness, or a
// damaged one, is read like any other).
#ifndef IDCARD_PE_FILE_WIN_H
#define IDCARD_PE_FILE_WIN_H

#include <string>

#include "pe_file.h"

namespace idcard {

// The PE file at `path`; *present is false when there is no such file (a
// folder, or nothing), and the result then not valid. A file that cannot be
// read, or is larger than any reader library (64 MiB), is not valid, with
// the reason.
PeFile readPeFileAt(const std::wstring& path, bool* present);

}  // namespace idcard

#endif
