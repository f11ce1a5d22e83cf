// reader_view.cpp - index 29's object in, the watch's reader lines out.
#include "reader_view.h"

#include <nlohmann/json.hpp>

namespace idcard {

bool readerViewFromJson(const std::string& json, ReaderView* state) {
    // With exceptions turned off, malformed or empty text gives a discarded value, which is not an
    // object and so fails the next check.
    const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    // `present` is the one required member. contains() must come before the [] lookup, which on a
    // const object needs the key to exist.
    if (!parsed.is_object() || !parsed.contains("present") || !parsed["present"].is_boolean()) return false;
    // Filled separately so that *state stays untouched on false. A missing or non-string
    // connection or port simply stays "".
    ReaderView out;
    const auto connection = parsed.find("connection");
    if (connection != parsed.end() && connection->is_string()) out.connection = connection->get<std::string>();
    const auto port = parsed.find("port");
    if (port != parsed.end() && port->is_string()) out.port = port->get<std::string>();
    out.present = parsed["present"].get<bool>();
    *state = out;
    return true;
}

std::string formatReaderLine(const ReaderView& state, bool json) {
    if (json) {
        using Json = nlohmann::ordered_json;
        auto textOrNull = [](const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); };
        Json line = Json::object();
        line["event"] = state.present ? "reader_found" : "reader_lost";
        line["connection"] = textOrNull(state.connection);
        line["port"] = textOrNull(state.port);
        return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    }
    // "com" with "COM5" gives "com COM5"; "usb" without a port stays "usb".
    std::string place = state.connection.empty() ? "no connection" : state.connection;
    if (!state.port.empty()) place += " " + state.port;
    return std::string(state.present ? "reader found again (" : "reader lost (") + place + ")\n";
}

}  // namespace idcard
