// desk_state.cpp - the reader's state from the service's answers.
#include "desk_state.h"

#include <nlohmann/json.hpp>

namespace idcard {
namespace tray {

void ReaderWatch::serviceDown() { state_ = DeskState::Stopped; }

void ReaderWatch::statusSeen(bool found, bool present) {
    if (!found || !present) {
        state_ = DeskState::NoReader;
    } else if (state_ != DeskState::Card) {
        state_ = DeskState::Ready;
    }
}

void ReaderWatch::message(const std::string& json) {
    const nlohmann::json value = nlohmann::json::parse(json, nullptr, false);
    if (!value.is_object()) return;
    const auto error = value.find("error");
    if (error != value.end()) {
        // The watch could not start (no reader, the library refused it) or
        // the service is stopping.
        const std::string code = error->is_object() ? error->value("code", std::string()) : std::string();
        state_ = code == "stopping" ? DeskState::Stopped : DeskState::NoReader;
        return;
    }
    const auto type = value.find("type");
    if (type == value.end() || !type->is_string()) return;
    const std::string name = type->get<std::string>();
    if (name == "subscribed") {
        // The watch runs, so the library found a reader (perhaps only now,
        // for this subscription); a card on it follows as its own message.
        if (state_ != DeskState::Card) state_ = DeskState::Ready;
    } else if (name == "card") {
        state_ = DeskState::Card;
    } else if (name == "removed" || name == "reader_found") {
        state_ = DeskState::Ready;
    } else if (name == "reader_lost") {
        state_ = DeskState::NoReader;
    }
}

void ReaderWatch::subscriptionEnded() {
    if (state_ == DeskState::Card) state_ = DeskState::Ready;
}

std::string stateWords(DeskState state) {
    switch (state) {
    case DeskState::NoReader:
        return u8"未找到读卡器 / No reader";
    case DeskState::Ready:
        return u8"读卡器就绪 / Ready";
    case DeskState::Card:
        return u8"读卡器上有卡 / Card on the reader";
    case DeskState::Stopped:
    default:
        return u8"读卡服务未运行 / Service stopped";
    }
}

std::string tooltipText(DeskState state, const std::string& detail) {
    std::string text = "recogn: " + stateWords(state);
    if (!detail.empty()) text += "\n" + detail;
    return text;
}

}  // namespace tray
}  // namespace idcard
