// reader_state_json.cpp - the reader-state object of reader_state_json.h.
#include "reader_state_json.h"

#include <nlohmann/json.hpp>

namespace cardtext {

std::string readerStateJson(const char* connection, const std::string& port, bool present) {
    nlohmann::ordered_json state;
    state["connection"] = connection ? nlohmann::ordered_json(connection) : nlohmann::ordered_json(nullptr);
    state["port"] = port.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(port);
    state["present"] = present;
    // A port name is the vendor's text: bytes that are not UTF-8 are replaced.
    return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace cardtext
