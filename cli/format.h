// format.h - idcard.exe's text and JSON output of a card. Pure: every
// function returns UTF-8 text ending in a newline.
#ifndef IDCARD_FORMAT_H
#define IDCARD_FORMAT_H

#include <string>

#include "card_view.h"

namespace idcard {

// read, text: a "Card:" line with the kind, one "Label: value" line per
// entry, and a "Photo:" line with photoNote (the saved file, or why not).
std::string formatReadText(const CardView& view, const std::string& photoNote);

// read, --json: one indented object, "kind" first, the entries' keys, then
// "photo" with the saved file's path, or null when photoPath is null.
std::string formatReadJson(const CardView& view, const std::string* photoPath);

// watch, text: one line, "card <sequence>: <kind label>; key=value; ...".
// In both text outputs a CR or LF inside a value becomes a space.
std::string formatWatchText(int sequence, const CardView& view);

// watch, --json: one object on one line, "kind" first, then the entries.
std::string formatWatchJson(const CardView& view);

}  // namespace idcard

#endif
