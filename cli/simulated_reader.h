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

// Follows the simulated reader's card file while a command runs (watch,
// serve), where the reader applies every edit of the file: a file it
// refuses keeps the card it had, so a line says so. Made once InitIdCard has
// taken the file; check() a few times a second.
class CardFileMonitor {
public:
    // "" while nothing changed; else one line (UTF-8, no newline) to print:
    // the reason and line the reader now refuses the file for, or that it
    // takes the file again.
    std::string check();

private:
    std::string m_error;  // the reason last reported, "" when the file loads
};

}  // namespace idcard

#endif
