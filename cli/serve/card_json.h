// card_json.h - the JSON objects the service answers with: the card, the
// photo, error objects and event messages. Pure (nlohmann::json).
#ifndef IDCARD_SERVE_CARD_JSON_H
#define IDCARD_SERVE_CARD_JSON_H

#include <nlohmann/json.hpp>

#include <string>

namespace idcard {
namespace serve {

// Keys keep the order they were added in, as the card record gives them.
using Json = nlohmann::ordered_json;

// The library's whole card with its photo (UTF-8 JSON text: the card's keys
// and "photo") split into the card object and the photo (a data URL, or
// null when the card's photo could not be made). False when it is not a
// JSON object with a "kind" and a string or null "photo".
bool splitCardRecord(const std::string& record, Json* card, Json* photo);

// The text of a value; bytes that are not UTF-8 become U+FFFD rather than
// an exception.
std::string dumpJson(const Json& value);

// {"error": {"code": ..., "message": ...}}.
Json errorObject(const std::string& code, const std::string& message);

// A read's answer and an event's message.
Json readAnswer(const Json& card, const Json& photo);
Json cardEvent(const Json& card, const Json& photo);

}  // namespace serve
}  // namespace idcard

#endif
