// log_capture.h - the recent log lines kept in memory for qxTakeLog, whatever
// the level filter of the file. Not locked itself: the caller holds logLock().
#ifndef QX_LOG_CAPTURE_H
#define QX_LOG_CAPTURE_H

#include <cstddef>
#include <deque>
#include <string>

namespace qx {

class LogCapture {
public:
    // Oldest lines are dropped beyond this many, so a host that logs for
    // days without anyone taking the lines stays bounded.
    static constexpr std::size_t kMaxLines = 20000;

    // Keeps "<level>\t<text>\n". May throw std::bad_alloc.
    void add(int level, const char* text, std::size_t length);

    // qxTakeLog: moves the oldest whole lines that fit in size-1 bytes into
    // buffer, zero-terminated, and forgets them. When even the first line
    // does not fit, it is cut to size-2 bytes plus its '\n' and forgotten,
    // so the caller can always split what it got at '\n'. Returns the bytes
    // written without the terminator. Nothing is taken when size < 2.
    int take(char* buffer, int size);

    std::size_t lineCount() const { return lines_.size(); }

private:
    std::deque<std::string> lines_;
};

// The one capture of the process.
LogCapture& logCapture();

}  // namespace qx

#endif
