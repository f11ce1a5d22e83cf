// reader_view.h - the reader's state as recogn.dll gives it (index 29), and
// the watch's line when the reader is lost or found again. Pure.
#ifndef IDCARD_READER_VIEW_H
#define IDCARD_READER_VIEW_H

#include <string>

namespace idcard {

struct ReaderView {
    std::string connection;  // "usb", "hid", "com"; "" when the library gives none
    std::string port;        // the COM port, "" otherwise
    bool present = false;    // the last open or search of the reader succeeded
};

// Index 29's UTF-8 JSON object; false when the text is not one (a library
// without index 29 gives nothing).
bool readerViewFromJson(const std::string& json, ReaderView* state);

// watch: "reader lost (usb)" or "reader found again (com COM5)" as text;
// {"event":"reader_lost"|"reader_found","connection":...,"port":...} with
// --json. One line, by `present`.
std::string formatReaderLine(const ReaderView& state, bool json);

}  // namespace idcard

#endif
