#pragma once
// The JSON text of the toolkit's reports (gridfit's grid.json): strings quoted, and a member
// added to a report as its last one. The reports are objects of one member a line, each line of
// the top level starting with two spaces and a quoted name.

#include <string>
#include <string_view>

#include "textout.h"

// `s` as a JSON string: quotes, backslashes and control characters escaped.
std::string jsonstring(std::string_view s);
void putjsonstring(textout& out, std::string_view s);

// Adds `"name": value` to the report `text` as its last member; false with `why` saying what is
// wrong when `text` is not a report ending in "}\n" or already has a member `name`.
bool addmember(std::string& text, std::string_view name, std::string_view value, std::string& why);
