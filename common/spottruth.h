#pragma once
// The true spots of a generated scan: one line per spot drawn with its centre on the image,
// under a header line naming the tab-separated columns:
//
//   gridrow gridcol row column peak volume
//
// gridrow and gridcol are the generator's spot row and column (they may start below 0), row and
// column the true centre, peak the spot's highest value above the background and volume the sum
// of what it adds to the image's pixels, before noise, rounding and saturation; reals "%.6f".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textout.h"

struct truespot {
  std::int64_t gridrow = 0, gridcol = 0;
  double row = 0, column = 0, peak = 0, volume = 0;
};

void writespottruth(textout& out, const std::vector<truespot>& spots);

struct spottruthread {
  std::vector<truespot> spots;
  std::string problem;  // empty when read; else "line N: what is wrong"
};
spottruthread readspottruth(std::string_view text);
