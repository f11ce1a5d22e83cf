// answer_json.cpp - building the service's JSON answers.
#include "answer_json.h"

namespace idcard {
namespace serve {
namespace {

Json photoValue(const std::string& photo) { return photo.empty() ? Json(nullptr) : Json(photo); }

}  // namespace

Json cardObject(const CardView& view) {
    Json card = Json::object();
    card["kind"] = kindKey(view.kind);
    for (const CardEntry& entry : view.entries) card[entry.key] = entry.value;
    return card;
}

bool cardObjectFromRecord(const std::string& record, Json* card) {
    Json parsed = Json::parse(record, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("kind") || !parsed["kind"].is_string())
        return false;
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

Json readAnswer(const Json& card, const std::string& photo) {
    Json answer = Json::object();
    answer["card"] = card;
    answer["photo"] = photoValue(photo);
    return answer;
}

Json cardEvent(const Json& card, const std::string& photo) {
    Json event = Json::object();
    event["type"] = "card";
    event["card"] = card;
    event["photo"] = photoValue(photo);
    return event;
}

namespace {
Json textOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }
}  // namespace

Json readerObject(bool found, const ReaderView* view) {
    Json reader = Json::object();
    reader["found"] = found;
    reader["connection"] = view ? textOrNull(view->connection) : Json(nullptr);
    reader["port"] = view ? textOrNull(view->port) : Json(nullptr);
    reader["present"] = view ? view->present : false;
    return reader;
}

Json readerEvent(const ReaderView& view) {
    Json event = Json::object();
    event["type"] = view.present ? "reader_found" : "reader_lost";
    Json reader = readerObject(true, &view);
    reader.erase("found");
    event["reader"] = reader;
    return event;
}

}  // namespace serve
}  // namespace idcard
