#pragma once
// sizefit's size report: a first line "MEAN DEVIATION" of the fitted spot sizes, then one line
// per size bin "SIZE SHARE DENSITY RUNNING CUMULATIVE GAP": the bin's size, its share of the
// spots, the fitted density and the running and fitted cumulative shares at it, and the gap
// between those two. Every number is "%f", separated by one blank.

#include <string_view>

#include "textout.h"

struct sizesummary {
  double mean = 0, deviation = 0;
};

struct sizebin {
  double size, share, density, running, cumulative, gap;
};

void writesizesummary(textout& out, const sizesummary& summary);
void writesizebin(textout& out, const sizebin& bin);

// The summary of a report: its first line (the whole text when it has no newline) is two finite
// numbers between blanks, nothing else; false for anything else. The bins are not read.
bool readsizesummary(std::string_view report, sizesummary& summary);
