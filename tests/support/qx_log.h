// qx_log.h - the lines the library wrote through qx.dll, as the reference
// qx.dll captured them (qxTakeLog): level and formatted text.
#ifndef RECOGN_TEST_QX_LOG_H
#define RECOGN_TEST_QX_LOG_H

#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

struct LogLine {
    int level;
    std::string text;  // GBK bytes, as formatted by qxWriteInfo
    bool operator==(const LogLine& o) const { return level == o.level && text == o.text; }
};
void PrintTo(const LogLine& line, std::ostream* os);

// Takes (and forgets) every line captured so far; empty while qx.dll is not
// loaded in this process.
std::vector<LogLine> takeQxLog();

// The lines whose text contains `part`.
std::vector<LogLine> linesContaining(const std::vector<LogLine>& lines, const std::string& part);

}  // namespace testsupport

#endif
