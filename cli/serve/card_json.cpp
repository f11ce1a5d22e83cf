// card_json.cpp - building the service's JSON answers.
#include "card_json.h"

namespace idcard {
namespace serve {

// Splits a card record into its card and photo parts, and assembles the answers and events sent to
// clients. Objects are built key by key, since the ordered JSON type writes keys in insertion
// order.
bool splitCardRecord(const std::string& record, Json* card, Json* photo) {
    Json parsed = Json::parse(record, nullptr, false);
    // With exceptions off, bad text gives a discarded value, so that is tested before any lookup.
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("kind") || !parsed["kind"].is_string())
        return false;
    const auto found = parsed.find("photo");
    if (found == parsed.end() || !(found->is_string() || found->is_null())) return false;
    *photo = *found;
    // Erasing invalidates found, so the photo is copied out first.
    parsed.erase("photo");
    *card = std::move(parsed);
    return true;
}

std::string dumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json errorObject(const std::string& code, const std::string& message) {
    Json error = Json::object();
    error["code"] = code;
    error["message"] = message;
    Json answer = Json::object();
    answer["error"] = error;
    return answer;
}

Json readAnswer(const Json& card, const Json& photo) {
    Json answer = Json::object();
    answer["card"] = card;
    answer["photo"] = photo;
    return answer;
}

Json cardEvent(const Json& card, const Json& photo) {
    Json event = Json::object();
    event["type"] = "card";
    event["card"] = card;
    event["photo"] = photo;
    return event;
}

}  // namespace serve
}  // namespace idcard
