#pragma once
// The grid of a scan from its spots: sub-pixel spot centres (spots.h), a robust fit of the spot
// lattice (latticefit.h), one line per spot row and column and the gap lines midway between
// neighbouring ones (lines.h), every spot in its cell (cells.h).
//
// Positions are (row, column) pairs in pixels, counted from 0 at the top left, a pixel's value
// taken at its centre.

#include <cstdint>
#include <string>
#include <vector>

#include "latticefit.h"
#include "lines.h"
#include "spots.h"
#include "spottable.h"

namespace gridfit {

struct gridoptions {
  double hintrow = 0, hintcolumn = 0;  // 0: no hint
};

enum class gridoutcome { found, nospots, merged, nogrid, contradicted };

struct gridresult {
  gridoutcome outcome = gridoutcome::found;
  std::string problem;  // the reason when nothing was found
  std::int32_t rows = 0, columns = 0;
  lattice grid;
  std::int32_t firstrow = 0, lastrow = 0, firstcolumn = 0, lastcolumn = 0;
  std::vector<gapline> lines;  // h lines first, each family in order
  std::vector<spotrecord> table;
  std::int64_t spots = 0, used = 0, missing = 0;
  double rms = 0;                        // of the lattice fit
  double spotheight = 0, spotwidth = 0;  // mean box of the spots used
  double rowperiod() const;
  double columnperiod() const;
  double rotation() const;  // degrees, clockwise on the screen
};

// Everything from the measured spots of an image of `rows` x `columns` pixels.
//
// A spot row (column) exists from the first to the last one with a used or border spot whose
// cell centre lies on the image's pixels (rows -0.5 to rows - 0.5, columns likewise, so that at
// least half of such a spot is seen); a gap line lies between every two neighbouring rows
// (columns) of that range.
gridresult buildgrid(const std::vector<spot>& spots, std::int32_t rows, std::int32_t columns,
                     const gridoptions& options);

}  // namespace gridfit
