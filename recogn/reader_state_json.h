// reader_state_json.h - the reader's state as one UTF-8 JSON object for
// hosts: {"connection": "usb"|"hid"|"com"|null, "port": "COM3"|null,
// "present": true|false}. Pure.
#ifndef RECOGN_READER_STATE_JSON_H
#define RECOGN_READER_STATE_JSON_H

#include <string>

namespace cardtext {

// `connection` null gives null; an empty `port` gives null.
std::string readerStateJson(const char* connection, const std::string& port, bool present);

}  // namespace cardtext

#endif
