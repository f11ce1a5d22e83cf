// whole_card_view.cpp - whole-card record to card view, through nlohmann::json.
#include "whole_card_view.h"

#include <nlohmann/json.hpp>

#include <map>

namespace idcard {
namespace {

// Labels of every key the per-field views use, and of the whole-card
// record's own keys.
const std::map<std::string, std::string>& knownLabels() {
    // Built on the first call and shared by every later one; the lambda lets the map be filled in
    // steps and still be const.
    static const std::map<std::string, std::string> labels = [] {
        std::map<std::string, std::string> out = {{"english_name", "English name"},
                                                   {"pass_number", "Pass number"},
                                                   {"issue_count", "Issue count"},
                                                   {"renewal_count", "Renewal count"},
                                                   {"previous_card_link", "Previous card"},
                                                   {"sex_code", "Sex code"},
                                                   {"nation_code", "Nation code"}};
        // Both views are built from empty arguments just to harvest their keys and labels. A label
        // found here replaces one listed above under the same key.
        for (const CardView& view : {residentView({}), foreignView({})})
            for (const CardEntry& entry : view.entries) out[entry.key] = entry.label;
        return out;
    }();
    return labels;
}

// Ordered, so the entries keep the record's order.
using Json = nlohmann::ordered_json;

// Entries gather in a local view that is copied out only at the end, so a refusal halfway through
// the members leaves the caller's view untouched.
bool viewFromObject(const Json& card, CardView* view) {
    if (!card.is_object()) return false;
    const auto kind = card.find("kind");
    if (kind == card.end() || !kind->is_string()) return false;

    CardView parsed;
    const std::string kindText = kind->get<std::string>();
    if (!kindFromKey(kindText, &parsed.kind)) return false;

    const std::map<std::string, std::string>& labels = knownLabels();
    for (auto member = card.begin(); member != card.end(); ++member) {
        if (member.key() == "kind") continue;
        // One number, null or nested value refuses the whole record; no partial view is given.
        if (!member->is_string()) return false;
        const auto label = labels.find(member.key());
        // A key without a label is still shown: an unlisted "foo" gets the label "foo".
        parsed.entries.push_back(
            {member.key(), label == labels.end() ? member.key() : label->second, member->get<std::string>()});
    }
    *view = parsed;
    return true;
}

}  // namespace

bool viewFromCardJson(const std::string& json, CardView* view) {
    // The false turns off parse exceptions: malformed text comes back as a discarded value, tested
    // before anything else.
    const Json card = Json::parse(json, nullptr, false);
    return !card.is_discarded() && viewFromObject(card, view);
}

bool viewFromCardPhotoJson(const std::string& json, CardView* view, std::string* photoUrl) {
    Json card = Json::parse(json, nullptr, false);
    if (card.is_discarded() || !card.is_object()) return false;
    const auto photo = card.find("photo");
    if (photo == card.end() || !(photo->is_string() || photo->is_null())) return false;
    // Copied before the erase, which invalidates the iterator.
    const std::string url = photo->is_string() ? photo->get<std::string>() : std::string();
    // Left in, a null photo would make viewFromObject refuse the card, and a URL would turn up as
    // an ordinary entry.
    card.erase(photo);
    // The URL is handed out only after the view succeeded, so a failure changes neither output.
    if (!viewFromObject(card, view)) return false;
    *photoUrl = url;
    return true;
}

}  // namespace idcard
