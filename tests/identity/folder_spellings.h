// folder_spellings.h - one folder reached by several spellings of its path:
// its long name, its short (8.3) name, another case, and a junction to it,
// as far as the system under the test gives them.
#ifndef RECOGN_TEST_FOLDER_SPELLINGS_H
#define RECOGN_TEST_FOLDER_SPELLINGS_H

#include <string>
#include <vector>

namespace spellings {

struct Spelling {
    const char* kind;  // "short name", "other case", "junction"
    std::string path;  // ANSI, ending in a backslash like GetTempPathA's answer
};

// Makes `<parent>\<long name>` (a name that has a distinct short form) and
// returns its long spelling; "" when it cannot be made.
std::string makeLongFolder(const std::string& parent);

// The other spellings of `longFolder` the system gives as texts distinct
// from it; a kind it does not support (a junction under some systems) is
// left out, and named in `missing`.
std::vector<Spelling> otherSpellings(const std::string& longFolder, std::vector<std::string>& missing);

// The file index of a folder (what tells a folder made anew from the one that
// was there), 0 when it cannot be opened.
unsigned long long folderIndex(const std::string& folder);

// Removes the (empty) `folder` and makes it anew as another folder, with
// another file index: a file system may give the index just freed to the
// next folder made, so other folders (`spare` and a number) are made in
// between until it does not. False when that fails.
bool remakeFolder(const std::string& folder, const std::string& spare);

}  // namespace spellings

#endif
