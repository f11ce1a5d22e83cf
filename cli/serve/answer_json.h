// answer_json.h - the JSON objects the service answers with: the card, the
// photo, error objects and event messages. Pure (nlohmann::json).
#ifndef IDCARD_SERVE_ANSWER_JSON_H
#define IDCARD_SERVE_ANSWER_JSON_H

#include <nlohmann/json.hpp>

#include <string>

#include "card_view.h"
#include "reader_view.h"

namespace idcard {
namespace serve {

// Keys keep the order they were added in, as the card record gives them.
using Json = nlohmann::ordered_json;

// {"kind": ..., then one string per entry}: the same keys as the library's
// whole-card record, so a host sees one card object whichever way it was
// fetched.
Json cardObject(const CardView& view);

// The library's whole-card record (UTF-8 JSON text) as an object; false when
// it is not a JSON object with a "kind".
bool cardObjectFromRecord(const std::string& record, Json* card);

// The text of a value; bytes that are not UTF-8 become U+FFFD rather than
// an exception.
std::string dumpJson(const Json& value);

// {"error": {"code": ..., "message": ...}}.
Json errorObject(const std::string& code, const std::string& message);

// A read's answer and an event's message. `photo` is a data URL; "" gives
// null (a card without a usable photo).
Json readAnswer(const Json& card, const std::string& photo);
Json cardEvent(const Json& card, const std::string& photo);

// The reader as /v1/status gives it: {"found", "connection", "port",
// "present"}; `view` null (no reader object) gives nulls and present false.
Json readerObject(bool found, const ReaderView* view);
// {"type": "reader_lost" or "reader_found", "reader": {...}} by view.present.
Json readerEvent(const ReaderView& view);

}  // namespace serve
}  // namespace idcard

#endif
