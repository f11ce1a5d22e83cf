// reader_connection.cpp - the connection names and the reader-state object.
#include "reader_connection.h"

#include <nlohmann/json.hpp>

namespace cardtext {

const char* connectionName(PortType type) {
    switch (type) {
    case PortType::Usb: return "usb";
    case PortType::Hid: return "hid";
    case PortType::Com: return "com";
    default: return nullptr;
    }
}

std::string readerStateJson(const ReaderState& reader) {
    const char* connection = connectionName(reader.connection);
    nlohmann::ordered_json state;
    state["connection"] = connection ? nlohmann::ordered_json(connection) : nlohmann::ordered_json(nullptr);
    state["port"] = reader.comPort.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(reader.comPort);
    state["present"] = reader.present;
    // A port name is the vendor's text: bytes that are not UTF-8 are replaced.
    return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace cardtext
