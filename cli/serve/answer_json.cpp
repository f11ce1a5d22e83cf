// answer_json.cpp - building the service's JSON answers.
#include "answer_json.h"

#include <cctype>

namespace idcard {
namespace serve {

namespace {

const char kPhotoMember[] = ",\"photo\":";

// A data URL as the library makes it holds no character JSON escapes.
bool plainDataUrl(const std::string& text, std::size_t from, std::size_t to) {
    if (text.compare(from, 5, "data:") != 0) return false;
    for (std::size_t i = from; i < to; ++i) {
        const char c = text[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=' || c == ':' || c == ';' ||
              c == ',' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

// The card's text and the photo's, split without reading the photo through
// the JSON parser when the photo is the record's last member (as the library
// writes it): the photo is most of the record's bytes.
bool splitRecord(const std::string& record, std::string* cardText, std::string* photoText) {
    const std::size_t at = record.rfind(kPhotoMember);
    if (at != std::string::npos && record.size() >= 2 && record.back() == '}') {
        const std::size_t value = at + sizeof kPhotoMember - 1;
        const std::size_t end = record.size() - 1;
        const bool isNull = record.compare(value, end - value, "null") == 0;
        const bool isUrl = end - value >= 2 && record[value] == '"' && record[end - 1] == '"' &&
                           plainDataUrl(record, value + 1, end - 1);
        if (isNull || isUrl) {
            Json card = Json::parse(record.substr(0, at) + "}", nullptr, false);
            if (card.is_discarded() || !card.is_object() || card.contains("photo")) return false;
            if (!card.contains("kind") || !card["kind"].is_string()) return false;
            *cardText = dumpJson(card);
            *photoText = record.substr(value, end - value);
            return true;
        }
    }
    // Any other layout: the whole record through the parser.
    Json parsed = Json::parse(record, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("kind") || !parsed["kind"].is_string())
        return false;
    const auto found = parsed.find("photo");
    if (found == parsed.end() || !(found->is_string() || found->is_null())) return false;
    *photoText = dumpJson(*found);
    parsed.erase("photo");
    *cardText = dumpJson(parsed);
    return true;
}

}  // namespace

bool cardTexts(const std::string& record, CardTexts* texts) {
    std::string card, photo;
    if (!splitRecord(record, &card, &photo)) return false;
    texts->hasPhoto = photo != "null";
    texts->read = "{\"card\":" + card + ",\"photo\":" + photo + "}";
    texts->event = "{\"type\":\"card\",\"card\":" + card + ",\"photo\":" + photo + "}";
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
