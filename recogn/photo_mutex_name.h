// photo_mutex_name.h - the name of the mutex that keeps every process's photo
// steps in one temp folder apart. The folder is named by what it is, not by
// how its path is spelt: its volume's serial number and its file index, the
// same whether it is reached by its long or its short (8.3) name, in any
// case, or through a junction. A folder that cannot be asked for its identity
// is named by its text instead. Pure, no Windows calls.
#ifndef RECOGN_PHOTO_MUTEX_NAME_H
#define RECOGN_PHOTO_MUTEX_NAME_H

#include <cstdint>
#include <string>

namespace cardtext {

// The mutex name of the folder with this identity.
std::string photoMutexName(std::uint32_t volumeSerial, std::uint64_t fileIndex);

// The mutex name of a folder known only by its path text: ASCII letters are
// folded to upper case (the name the system gives a temp folder is spelt the
// same in every process, so that is enough to match it).
std::string photoMutexNameForText(const std::string& folder);

}  // namespace cardtext

#endif
