// photo_mutex_name.h - the name of the mutex that keeps every process's photo
// steps in one temp folder apart. The folder is named by what it is, not by
// how its path is spelt: its file index, the same whether it is reached by its
// long or its short (8.3) name, in any case, or through a junction, and the
// same for every process that opens it. (Two folders of two volumes that
// happen to share an index share a mutex too: they wait for each other, they
// never miss one.) Pure, no Windows calls.
#ifndef RECOGN_PHOTO_MUTEX_NAME_H
#define RECOGN_PHOTO_MUTEX_NAME_H

#include <cstdint>
#include <string>

namespace cardtext {

// The mutex name of the folder with this file index.
std::string photoMutexName(std::uint64_t folderIndex);

}  // namespace cardtext

#endif
