#pragma once
// Every spot's cell on a found lattice: the spots that lie off their cells, the spot rows and
// columns that reach into the image, the points of each line's fit, and the spot table.

#include <cstdint>
#include <vector>

#include "latticefit.h"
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
void placespots(const std::vector<spot>& spots, const fittedlattice& grid, placement& places);

// The spot rows and columns from the first to the last with a used or border spot whose cell
// centre lies on the image; `any` is false when there is none.
struct cellrange {
  bool any = false;
  std::int32_t firstrow = 0, lastrow = 0, firstcolumn = 0, lastcolumn = 0;
};
cellrange rangeinside(const placement& places, const fittedlattice& grid, std::int32_t rows,
                      std::int32_t columns);

// The number of used spots and the mean height and width of their boxes (0 when none).
void usedsize(const std::vector<spot>& spots, const placement& places, std::int64_t& used,
              double& height, double& width);

// The centres of the used and border spots on each of `rowcount` spot rows and `columncount`
// spot columns from cell 0, 0.
linepoints pointsoflines(const std::vector<spot>& spots, const placement& places,
                         std::size_t rowcount, std::size_t columncount);

// The table of a grid of `rowcount` x `columncount` cells from cell 0, 0, in cell order: one
// record per cell whose lattice position lies inside the image or that holds a spot, and the
// clutter, the objects that take no cell, in the order of their nearest cells (and as listed).
// A cell takes its used spot, else its border spot, else its odd one, the one nearest its
// lattice position among equals; outliers, clutter, the others of a cell and the spots of cells
// beyond the grid are clutter. The cells without a spot are `missing` of them. The records are
// not measured yet: their flags say only what their place tells.
struct celltable {
  std::vector<spotrecord> cells, clutter;
  std::int64_t missing = 0;
};
celltable maketable(const std::vector<spot>& spots, const placement& places,
                    const fittedlattice& grid, std::size_t rowcount, std::size_t columncount,
                    std::int32_t rows, std::int32_t columns);

// The objects of a scan without a grid, on the lattice fitted to its spots and refused: the
// spots that are odd in `status` (far from the usual size, so that they never entered the fit),
// each in its nearest cell of `grid` and flagged clutter, unmeasured; the boxes of the others go
// to `others`.
std::vector<spotrecord> refusedclutter(const std::vector<spot>& spots,
                                       const std::vector<spotstatus>& status,
                                       const fittedlattice& grid, std::vector<group>& others);

// The centres off the lattice of `fit` that stand in for its spots: each in a cell that holds
// no inlier, inside the range of the cells that do.
std::size_t displacedspots(const std::vector<centre>& centres, const latticefit& fit);

}  // namespace gridfit
