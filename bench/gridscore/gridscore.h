#pragma once
// How well a found grid matches a true one, for accuracy batteries.
//
// The error between two lines of one family is the larger of their distances, along rows for h
// lines and along columns for v lines, at the two ends of the image: columns 0 and columns - 1
// for h lines, rows 0 and rows - 1 for v lines, or the ends of the stretch where the true line
// lies within the image when it leaves it. Each found line belongs to the true line of its
// family with the smallest error when that error is at most `capture`; otherwise it is extra.
// The family is the true line's: a found line is measured along the true line's axis whatever
// its own letter, so that a lattice turned by 45 degrees is scored whichever family a finder
// calls h.
// A true line that gets one found line is matched once; one that gets none is missing; every
// found line beyond the first (the best) of a true line is extra as well.
//
// Lines of blocks (a sixth field) belong only to true lines of their block, and their error
// is taken at the ends of the block's spots instead of the image's: from half a spacing before
// the block's first true line of the other family to half a spacing after its last. A found
// block is the true block that holds the nearest true lines of most of its lines, whatever its
// number.

#include <cstddef>
#include <vector>

#include "gridfile.h"

namespace gridscore {

struct score {
  std::size_t expected = 0, found = 0, matchedonce = 0, missing = 0, extra = 0;
  std::size_t matched = 0;     // true lines with at least one found line
  double worst = 0, mean = 0;  // over the best found line of every matched true line
  // The mean signed offset of those best lines where they cross the middle of the image (down
  // for h lines, right for v lines), of the family whose mean is the larger in size: a bias the
  // mean error alone would not tell from scatter.
  double bias = 0;
};

score scoregrid(const std::vector<gridline>& truth, const std::vector<gridline>& found, double rows,
                double columns, double capture);

}  // namespace gridscore
