#pragma once
// A line equation x * column + y * row + r = 0, and the text boundeq writes of it: three lines
// "x=X\ny=Y\nr=R\n" in that order, each number "%f".

#include <string_view>

#include "textout.h"

struct lineequation {
  double x = 0, y = 0, r = 0;
};

void writeequation(textout& out, const lineequation& line);

// The equation of `text`: the three lines in their order and nothing after them, each number a
// finite one read whole by strtod (no leading blank). False when `text` is anything else.
bool readequation(std::string_view text, lineequation& line);
