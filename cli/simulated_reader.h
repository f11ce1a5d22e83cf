// simulated_reader.h - what idcard.exe does for the project's simulated
// reader (trendcote.dll from sim/): presenting a card file, and asking the
// simulator why a card file did not load.
#ifndef IDCARD_SIMULATED_READER_H
#define IDCARD_SIMULATED_READER_H

#include <string>

namespace idcard {

// Points the simulated reader at `cardFile` (UTF-8 path) by setting
// RECOGN_SIM_CARD to its full path; the reader reads the variable when
// recogn.dll first calls it, inside InitIdCard. False, with a one-line
// message in *error, when the file does not exist.
bool presentSimulatedCard(const std::string& cardFile, std::string* error);

// Why the simulated reader refused its card file (with the file and the line
// number, e.g. "C:\cards\x.ini: line 7: unknown key 'nmae' in [card]"), or
// "" when it loaded one or none. Asked through the simulator's own export
// SimGetLoadError, so "" also when the loaded trendcote.dll is not the
// simulator. Valid once InitIdCard has called into the reader.
std::string simulatedCardError();

}  // namespace idcard

#endif
