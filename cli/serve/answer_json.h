// answer_json.h - the JSON objects the service answers with: the card, the
// photo, error objects and event messages. Pure (nlohmann::json).
#ifndef IDCARD_SERVE_ANSWER_JSON_H
#define IDCARD_SERVE_ANSWER_JSON_H

#include <nlohmann/json.hpp>

#include <string>

#include "reader_view.h"

namespace idcard {
namespace serve {

// Keys keep the order they were added in, as the card record gives them.
using Json = nlohmann::ordered_json;

// What the service answers for the library's whole card with its photo
// (UTF-8 JSON text: the card's keys and "photo", a data URL or null when the
// card's photo could not be made): a read's answer {"card":...,"photo":...}
// and the event {"type":"card","card":...,"photo":...}, as JSON text. False
// when the record is not a JSON object with a "kind" and a string or null
// "photo".
struct CardTexts {
    std::string read;
    std::string event;
    bool hasPhoto = false;
};
bool cardTexts(const std::string& record, CardTexts* texts);

// The text of a value; bytes that are not UTF-8 become U+FFFD rather than
// an exception.
std::string dumpJson(const Json& value);

// {"error": {"code": ..., "message": ...}}.
Json errorObject(const std::string& code, const std::string& message);

// The reader as /v1/status gives it: {"found", "connection", "port",
// "present"}; `view` null (no reader object) gives nulls and present false.
Json readerObject(bool found, const ReaderView* view);
// {"type": "reader_lost" or "reader_found", "reader": {...}} by view.present.
Json readerEvent(const ReaderView& view);

}  // namespace serve
}  // namespace idcard

#endif
