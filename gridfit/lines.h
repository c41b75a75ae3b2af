#pragma once
// The lines of a found grid: one fitted line per spot row and column, from its own spots where
// it has enough and from the lattice where not, and the gap lines midway between neighbours.
// When the rows and columns stray from the lattice no further than the noise of their own
// spots, every line is the lattice's: fitted to all the spots, it is the surer of the two.
//
// Lines of spot rows are row = intercept + slope * column; lines of spot columns are
// column = intercept + slope * row.

#include <cstdint>
#include <vector>

#include "latticefit.h"

namespace gridfit {

// A fitted line of one spot row or column.
struct spotline {
  double intercept = 0, slope = 0;
  std::int64_t spots = 0;  // spots the line was fitted to; 0 when it comes from the lattice
  double sumsquares = 0;   // of their residuals
  bool own = true;         // fitted to the spots; false: the lattice's line, `spots` on it
};

// The line through the cells of spot row `gridrow` (or spot column `gridcolumn`).
spotline latticerow(const fittedlattice& grid, std::int32_t gridrow);
spotline latticecolumn(const fittedlattice& grid, std::int32_t gridcolumn);

// Fits along = intercept + slope * across to the points, dropping the worst point while it
// lies more than `tolerance` off, while at least `minimumspots` remain; false when fewer
// remain.
constexpr int minimumspots = 3;
bool fitline(std::vector<point> alongacross, double tolerance, spotline& line);

// The same with the slope given: only the offset comes from the points. A spot row (column)
// whose spots cover less than `shortshare` of the image along it takes the slope of the
// lattice, since a slope fitted over a short stretch is carried off at the far border.
constexpr double shortshare = 0.5;
bool fitoffset(std::vector<point> alongacross, double tolerance, double slope, spotline& line);

// A gap line between two neighbouring spot rows ('h') or spot columns ('v').
struct gapline {
  char family;
  double intercept, slope;  // as the spot lines of its family
  double position;          // at the middle column (rows) or middle row (columns)
  std::int32_t before;      // the row or column before the gap
  std::int64_t spots;       // fitted to the two lines
  double rms;               // of their residuals
  int fitted;               // how many of the two lines were fitted (the rest: lattice)
  std::int32_t block = -1;  // the line's block, -1 when the scan is one grid
};

// The centres of the spots on each spot row and column of a grid of `rowcount` x `columncount`
// cells, as (along, across) points for fitline: a spot whose row (column) is cut by the border
// gives none to its row (column), and spots outside the cells none at all.
struct linepoints {
  std::vector<std::vector<point>> rows, columns;
};

// How far the spot rows and columns stray from the lattice's lines, against the noise of their
// spots: in each family, the mean over its lines of n d^2 / s^2, d the mean offset of a line's
// n spots from the lattice's line and s^2 the pooled variance of the spots about their line's
// offset; the larger of the two families. About 1 when the lattice holds every line and the
// offsets are noise; a line of its own spots is off by s^2 / n in variance, the lattice's by
// the line's true stray, so the lattice's is the better below `latticebreakeven`. Lines of
// fewer than `minimumspots` spots within `tolerance` of the lattice's count for nothing; with
// none, or spots without noise, the scatter is infinite.
constexpr double latticebreakeven = 2;
double linescatter(const linepoints& points, const fittedlattice& grid, double tolerance);

// The gap lines of an image `rows` x `columns` from the points of its spot rows and columns:
// h lines first, each family in order. Spots lie within `tolerance` of their line. With
// `latticeslopes` every line takes the lattice's slope and only its offset from its spots; with
// `fromlattice` every line is the lattice's, its spots those within `tolerance` of it.
std::vector<gapline> fitgaplines(const linepoints& points, const fittedlattice& grid,
                                 double tolerance, std::int32_t rows, std::int32_t columns,
                                 bool latticeslopes, bool fromlattice);

}  // namespace gridfit
