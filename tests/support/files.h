// files.h - small file helpers for tests. Paths are narrow ANSI (as the
// library's) or wide; long paths are handled (\\?\ prefix) either way.
#ifndef RECOGN_TEST_FILES_H
#define RECOGN_TEST_FILES_H

#include <string>
#include <vector>

namespace testsupport {

bool fileExists(const std::string& path);
std::string readFile(const std::string& path);  // raw bytes; empty if missing
bool writeFile(const std::string& path, const std::string& bytes);
bool removeFile(const std::string& path);

// Wide variants used by the scenario.
std::wstring longPath(const std::wstring& path);  // \\?\ form of an absolute path
bool makeDirectories(const std::wstring& path);
bool copyFileW(const std::wstring& from, const std::wstring& to);
bool removeTree(const std::wstring& path);  // best effort; false if anything stayed
// Deletes the files directly in `path` but `keep`; false if any other stayed.
bool removeFilesExcept(const std::wstring& path, const std::wstring& keep);
std::vector<std::wstring> subdirectories(const std::wstring& path);
bool fileExistsW(const std::wstring& path);

// A file of the source tree as a Windows path (Unix paths map to drive Z:
// under Wine).
std::string sourcePath(const std::string& relative);

}  // namespace testsupport

#endif
