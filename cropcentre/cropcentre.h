#pragma once
// The central window of an image that holds a given number of periods of its spot grid each
// way: what pitchfold folds as the chain's check of the lattice's periods, at a small part of
// the cost of folding the whole image.

#include <cstdint>

namespace cropcentre {

struct window {
  std::int32_t top, left, rows, columns;
};

// The window of `periods` times `rowperiod` rows and `periods` times `columnperiod` columns,
// each rounded up to whole pixels and at most the image's, centred: as many pixels left out
// before it as after it, one fewer when they are odd in number. All values at least 0 and
// finite; an image of no rows or no columns gives an empty window.
window centred(double periods, double columnperiod, double rowperiod, std::int32_t rows,
               std::int32_t columns);

}  // namespace cropcentre
