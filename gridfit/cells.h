#pragma once
// Every spot's cell on a found lattice: the spots that lie off their cells, the spot rows and
// columns that reach into the image, the points of each line's fit, and the spot table.

#include <cstdint>
#include <vector>

#include "lines.h"
#include "spottable.h"

namespace gridfit {

// Each spot's status and cell, index by index with the spots.
struct placement {
  std::vector<spotstatus> status;
  std::vector<std::int32_t> gridrow, gridcolumn;
};

// Whether p lies on the pixels of an image `rows` x `columns`, each the square of side 1 around
// its centre.
bool inside(point p, std::int32_t rows, std::int32_t columns);

// Gives every spot its nearest cell of `grid`; a spot that is not odd becomes an outlier when a
// known coordinate lies further than `cellshare` of a step from its cell.
constexpr double cellshare = 0.3;
void placespots(const std::vector<spot>& spots, const lattice& grid, placement& places);

// The spot rows and columns from the first to the last with a used or border spot whose cell
// centre lies on the image; `any` is false when there is none.
struct cellrange {
  bool any = false;
  std::int32_t firstrow = 0, lastrow = 0, firstcolumn = 0, lastcolumn = 0;
};
cellrange rangeinside(const placement& places, const lattice& grid, std::int32_t rows,
                      std::int32_t columns);

// The number of used spots and the mean height and width of their boxes (0 when none).
void usedsize(const std::vector<spot>& spots, const placement& places, std::int64_t& used,
              double& height, double& width);

// The centres of the used and border spots on each of `rowcount` spot rows and `columncount`
// spot columns from cell 0, 0.
linepoints pointsoflines(const std::vector<spot>& spots, const placement& places,
                         std::size_t rowcount, std::size_t columncount);

// The table of a grid of `rowcount` x `columncount` cells from cell 0, 0: every spot in its
// cell, then the empty cells inside the image (`missing` of them), in cell order; within a cell
// as listed.
std::vector<spotrecord> maketable(const std::vector<spot>& spots, const placement& places,
                                  const lattice& grid, std::size_t rowcount,
                                  std::size_t columncount, std::int32_t rows, std::int32_t columns,
                                  std::int64_t& missing);

}  // namespace gridfit
