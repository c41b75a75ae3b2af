#pragma once
// The summary row of a found grid, one tab-separated line for a table of many scans:
//
//   rowperiod columnperiod rotation lines residual warnings
//
// the periods in pixels, the rotation in degrees (clockwise on the screen), the number of gap
// lines, the residual of the lattice fit in pixels, and the number of warnings of the grid; the
// reals with six decimals ("%.6f").

#include <cstdint>
#include <string>
#include <string_view>

#include "textout.h"

struct fitsummary {
  double rowperiod = 0, columnperiod = 0, rotation = 0;
  std::int64_t lines = 0;
  double residual = 0;
  std::int64_t warnings = 0;
};

void writefitsummary(textout& out, const fitsummary& summary);

// The summary of one such line (its line feed optional); false with `why` saying what is
// wrong when the text is not one.
bool parsefitsummary(std::string_view text, fitsummary& summary, std::string& why);
