// reader_connection.h - how the reader is connected and whether it answers
// there: the connection kinds, and the reader's state as index 29 gives it to
// hosts, one UTF-8 JSON object {"connection": "usb"|"hid"|"com"|null,
// "port": "COM3"|null, "present": true|false}. Pure.
#ifndef RECOGN_READER_CONNECTION_H
#define RECOGN_READER_CONNECTION_H

#include <string>

// How the reader is connected; decided by initialisation's detection.
enum class PortType : int { None = 0, Usb = 1, Com = 2, Hid = 3 };

namespace cardtext {

struct ReaderState {
    PortType connection = PortType::None;
    std::string comPort;  // the serial port's name for Com; "" for the other kinds
    bool present = false;
};

// "usb", "hid", "com"; null for None.
const char* connectionName(PortType type);

// Index 29's object: a connection of None gives null, an empty port null.
std::string readerStateJson(const ReaderState& state);

}  // namespace cardtext

#endif
